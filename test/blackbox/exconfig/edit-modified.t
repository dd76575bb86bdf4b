# "e" refuses to leave a modified buffer.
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
e g
--- stderr
f modified, not saved
--- status
1
