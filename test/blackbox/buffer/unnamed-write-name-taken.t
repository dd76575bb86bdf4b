# Writing an unnamed buffer over the file of another buffer: the file is
# written and becomes the unnamed buffer's file, but the buffer keeps its
# name, since another buffer has that name (a restart would merge the two).
args: -s
--- in/a.txt
AAA
--- stdin
a
untitled text
.
e! a.txt
buffer "Ku#
w! a.txt
buffer
1s/^/X/
w
--- stdout
1:     Kovra untitled #1 (1)
       a.txt (2)
--- expect/a.txt
Xuntitled text
