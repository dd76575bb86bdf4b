# "q" refuses while another file is modified.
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
q
--- stdout any
--- stderr
check other buffers
--- status
1
