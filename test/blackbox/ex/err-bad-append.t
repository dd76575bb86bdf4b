# bad >>
args: -s f
--- in/f
<<< five.txt
--- stdin
1p
r >>x
2p
--- stdout
one
--- stderr
bad >>
--- status
1
