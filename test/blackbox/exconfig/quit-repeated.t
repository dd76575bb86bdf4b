# The same "q" again, with nothing changed, goes through.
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
e g
e f
(g)1d
try q
else echo refused once
q
echo the script goes on after quit
--- stdout any
