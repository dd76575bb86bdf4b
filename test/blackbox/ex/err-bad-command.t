# bad command name frobnicate
args: -s f
--- in/f
<<< five.txt
--- stdin
1p
frobnicate
2p
--- stdout
one
--- stderr
bad command name frobnicate
--- status
1
