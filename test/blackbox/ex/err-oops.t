# a backslash as the last character of a file name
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
