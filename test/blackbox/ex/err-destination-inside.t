# destination can't be inside source
args: -s f
--- in/f
<<< five.txt
--- stdin
1p
1,3m2
2p
--- stdout
one
--- stderr
destination can't be inside source
--- status
1
