# "q" refuses while files of the argument list wait; "q!" does not.
args: -s f g
--- in/f
one
two
three
four
--- in/g
gee
gee
--- stdin
try q
else echo refused
q!
--- stdout
refused
