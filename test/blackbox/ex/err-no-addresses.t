# version doesn't use addresses
args: -s f
--- in/f
<<< five.txt
--- stdin
1p
2version
2p
--- stdout
one
--- stderr
version doesn't use addresses
--- status
1
