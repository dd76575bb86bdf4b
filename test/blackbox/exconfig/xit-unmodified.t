# "x" writes only a modified buffer.
args: -s f
--- in/f
one
two
three
four
--- stdin
set readonly
x
echo nothing written
1d
x
--- stdout
nothing written
--- stderr
f readonly
--- status
1
