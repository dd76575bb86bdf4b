# bad argument to :z
args: -s f
--- in/f
<<< five.txt
--- stdin
1p
z*
2p
--- stdout
one
--- stderr
bad argument to :z
--- status
1
