# a move to another buffer is one undo step in the buffer it came from
# too: undo brings the moved line back and keeps the change before it
args: -s f g
--- in/f
<<< five.txt
--- in/g
a
--- stdin
e g
e f
2d
2m (g)0
undo
%p
--- stdout
one
three
four
five
