# "close" on the last window counts its own modified buffer too; "close!" goes.
args: -s f
--- in/f
one
two
three
four
--- stdin
1d
try close
else echo refused
close!
--- stdout
refused
