# no match
args: -s f
--- in/f
<<< five.txt
--- stdin
1p
/one/p
2p
--- stdout
one
--- stderr
no match
--- status
1
