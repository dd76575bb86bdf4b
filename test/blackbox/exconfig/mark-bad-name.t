# Marks are lower-case letters.
args: -s f
--- in/f
one
two
three
four
--- stdin
3k a
'ap
2mark b
'bp
mark A
--- stdout
three
two
--- stderr
bad mark name
--- status
1
