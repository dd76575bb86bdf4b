# change leaves the old lines in the unnamed cut buffer; append, insert and
# change take text lines up to "."; "0a" inserts before line 1; an empty
# line directly after the command inserts nothing
args: -s f
--- in/f
<<< five.txt
--- stdin
2,3c
new
.
$put
0a
first
.
$i
before last
.
3a

%p
--- stdout
first
one
new
four
five
two
before last
three
