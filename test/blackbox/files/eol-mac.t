# readeol=mac: every CR is a newline and is written back as a CR; a file
# that ends without one gets it back missing under binary, not under mac.
args: -s m.txt
--- in/m.txt noeol
onetwothree
--- stdin
set readeol=mac
e!
2p
w
set writeeol=dos
w! dos.txt
--- stdout
two
--- expect/m.txt noeol
onetwothree
--- expect/dos.txt
one
two
three
