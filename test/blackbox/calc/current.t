# current() in the window of a script: the cursor's line and word, the mode,
# and the files around the current one in the argument list.
args: -s b.txt a.txt c.txt
--- in/a.txt
first
--- in/b.txt
one two
three four
--- in/c.txt
last
--- stdin
calc current("line") current("word")
2
calc current("line") current("word")
calc current("mode")
calc "[" current("previous") "][" current("next") "]"
next
calc "[" current("previous") "][" current("next") "]"
calc current("xyz") "."
--- stdout
1one
2three
command
[][a.txt]
[b.txt][c.txt]
.
