# The argument list, edit with "+command" and "#", file, =, buffer and mark.
args: -s f g h
--- in/f
one
two main
three
--- in/g
gee
--- in/h
aitch
--- stdin
args
n
.p
args
N
.p
args
last
args
rewind
args
e +/main f
.p
e +$ g
.p
e #
.p
args x y
args
buffer
file renamed
buffer
3mark z
'zp
--- stdout
[f] g h
gee
f [g] h
one
[f] g h
f g [h]
[f] g h
two main
gee
two main
x y
1:     f (1)
       g (2)
       h (3)
       g (2)
       h (3)
1:     renamed (1)
three
