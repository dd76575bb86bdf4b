# bad undo level
args: -s f
--- in/f
<<< five.txt
--- stdin
1p
undo 0
2p
--- stdout
one
--- stderr
bad undo level
--- status
1
