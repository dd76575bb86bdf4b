# bad line number
args: -s f
--- in/f
<<< five.txt
--- stdin
1p
9p
2p
--- stdout
one
--- stderr
bad line number
--- status
1
