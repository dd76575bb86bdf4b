# too many files
args: -s f
--- in/f
<<< five.txt
--- stdin
1p
r a b
2p
--- stdout
one
--- stderr
too many files
--- status
1
