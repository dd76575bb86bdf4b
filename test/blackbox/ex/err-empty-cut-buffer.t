# cut buffer q empty
args: -s f
--- in/f
<<< five.txt
--- stdin
1p
put q
2p
--- stdout
one
--- stderr
cut buffer q empty
--- status
1
