# write is unsafe
args: -s f
--- in/f
<<< five.txt
--- stdin
1p
set safer
w other
2p
--- stdout
one
--- stderr
write is unsafe
--- status
1
