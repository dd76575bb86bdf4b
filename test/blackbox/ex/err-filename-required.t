# filename required
args: -s f
--- in/f
<<< five.txt
--- stdin
1p
r
2p
--- stdout
one
--- stderr
filename required
--- status
1
