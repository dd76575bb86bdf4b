# bad range
args: -s f
--- in/f
<<< five.txt
--- stdin
1p
3,1p
2p
--- stdout
one
--- stderr
bad range
--- status
1
