# all runs its commands once in every buffer, at the buffer's start, with
# that buffer's options; the internal buffers only with "!"; afterwards the
# cursor is where it was.
args: -s f g
--- in/f
o 1
o 2
o 3
--- in/g
o 1
--- stdin
e g
set tabstop=3
e f
3
all s/o/0/
all calc bufname tabstop
let a=0
all let a=a+1
calc a
let a=0
all! let a=a+1
calc a>2
.p
w
(g)w
--- stdout
f8
g3
2
True
o 3
--- expect/f
0 1
o 2
o 3
--- expect/g
0 1
