# the destination of copy and move may name another buffer with a "("
# prefix; without an address it is that buffer's cursor line
args: -s f g
--- in/f
<<< five.txt
--- in/g
a
b
--- stdin
e g
e f
1,2t (g)$
2m (g)0
(g)%p
%p
1t (nosuch)0
--- stdout
two
a
b
one
two
one
three
four
five
--- stderr
no buffer named nosuch
--- status
1
