# Named, appending, numbered and unnamed cut buffers through yank, delete
# and put: lines come back as lines; three deletions leave the latest in
# buffer 1 and the older ones in 2 and 3; an unnamed put after a put of 2
# takes 3; "A" appends to "a"; a count after the name takes that many lines.
args: -s f
--- in/f
<<< five.txt
--- stdin
1y a
3y A
2,3d
1d
1d
$put 1
$put 2
$put 3
$put 2
$put
0put a
1,2y b 2
$put b
%p
--- stdout
one
three
five
four
one
two
three
one
two
three
one
three
