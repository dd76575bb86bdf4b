# no match below
args: -s f
--- in/f
<<< five.txt
--- stdin
1p
set nowrapscan
/one/p
2p
--- stdout
one
--- stderr
no match below
--- status
1
