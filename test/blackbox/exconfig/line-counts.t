# "=" shows the line count, or the range and its size.
args: -s f
--- in/f
one
two
three
four
--- stdin
=
2,3=
3=
--- stdout
4 lines
2,3 = 2 lines
4 lines
