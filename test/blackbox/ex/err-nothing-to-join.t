# nothing to join with this line
args: -s f
--- in/f
<<< five.txt
--- stdin
1p
$j
2p
--- stdout
one
--- stderr
nothing to join with this line
--- status
1
