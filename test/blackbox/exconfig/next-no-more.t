# "n" past the last file, "N" before the first.
args: -s f
--- in/f
one
two
three
four
--- stdin
try n
else echo n failed
N
--- stdout any
--- stderr any
--- status
1
