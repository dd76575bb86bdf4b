# "wnext" writes the buffer, then edits the next file.
args: -s f g
--- in/f
one
two
three
four
--- in/g
gee
gee
--- expect/f
two
three
four
--- stdin
1d
wnext
.p
--- stdout any
