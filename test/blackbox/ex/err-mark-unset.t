# 'q unset
args: -s f
--- in/f
<<< five.txt
--- stdin
1p
'qp
2p
--- stdout
one
--- stderr
'q unset
--- status
1
