# too many arguments for delete
args: -s f
--- in/f
<<< five.txt
--- stdin
1p
1d x y
2p
--- stdout
one
--- stderr
too many arguments for delete
--- status
1
