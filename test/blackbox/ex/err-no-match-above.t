# no match above
args: -s f
--- in/f
<<< five.txt
--- stdin
1p
set nowrapscan
?five?p
2p
--- stdout
one
--- stderr
no match above
--- status
1
