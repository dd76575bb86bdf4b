# an abbreviation followed by a letter that no entry continues
args: -s f
--- in/f
<<< five.txt
--- stdin
1p
sxq
2p
--- stdout
one
--- stderr
bad command name sxq
--- status
1
