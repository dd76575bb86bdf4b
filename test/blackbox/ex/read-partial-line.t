# read text whose last line has no newline: it ends a line of its own
# instead of running into the line after it
args: -s f
--- in/f
<<< five.txt
--- in/nonl noeol
x
y
--- stdin
1r nonl
.p
$r !printf z
%p
--- stdout
y
one
x
y
two
three
four
five
z
