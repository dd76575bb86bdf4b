# bad delta
args: -s f
--- in/f
<<< five.txt
--- stdin
1p
$+1p
2p
--- stdout
one
--- stderr
bad delta
--- status
1
