# move requires destination
args: -s f
--- in/f
<<< five.txt
--- stdin
1p
1,2m
2p
--- stdout
one
--- stderr
move requires destination
--- status
1
