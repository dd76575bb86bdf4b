# "n" refuses to leave a modified buffer.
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
1d
n
--- stderr
modified, not written
--- status
1
