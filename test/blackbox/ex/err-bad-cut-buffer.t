# bad cut buffer
args: -s f
--- in/f
<<< five.txt
--- stdin
1p
d "*
2p
--- stdout
one
--- stderr
bad cut buffer
--- status
1
