# bad mark name
args: -s f
--- in/f
<<< five.txt
--- stdin
1p
'Ap
2p
--- stdout
one
--- stderr
bad mark name
--- status
1
