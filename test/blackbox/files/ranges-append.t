# Writing part of a buffer and appending: a range to a new file, ">>" with
# and without a blank to an existing and to a new file, and the range
# refused over an existing file unless forced.
args: -s f
--- in/f
1
2
3
4
--- in/old
old
--- stdin
2,3w part
2,3w! old
w >> part
3w>>part
$w >>new
2,3w part
--- stderr
part exists
--- status
1
--- expect/part
2
3
1
2
3
4
3
--- expect/old
2
3
--- expect/new
4
--- expect/f
1
2
3
4
