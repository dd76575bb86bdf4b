# bad window
args: -s f
--- in/f
<<< five.txt
--- stdin
1p
7:p
2p
--- stdout
one
--- stderr
bad window
--- status
1
