# a backslash as the last character of a file name, at the end of the text
# or before the newline
args: -s f
--- in/f
<<< five.txt
--- stdin noeol
1p
r x\
--- stdout
one
--- stderr
oops
--- status
1
--- check
# the same at the end of a line that goes on: no file "x\" is written
printf '1p\nw x\\\n' | "@KOVRA@" -s f 2>err >/dev/null || :
grep -qx oops err
test ! -e 'x\'
