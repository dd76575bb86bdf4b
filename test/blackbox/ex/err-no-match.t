# no match
args: -s f
--- in/f
<<< five.txt
--- stdin
1p
/nowhere/p
2p
--- stdout
one
--- stderr
no match
--- status
1
