# delete doesn't allow address 0
args: -s f
--- in/f
<<< five.txt
--- stdin
1p
0d
2p
--- stdout
one
--- stderr
delete doesn't allow address 0
--- status
1
