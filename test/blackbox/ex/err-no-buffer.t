# no buffer named nosuch
args: -s f
--- in/f
<<< five.txt
--- stdin
1p
(nosuch)p
2p
--- stdout
one
--- stderr
no buffer named nosuch
--- status
1
