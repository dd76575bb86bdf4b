# an empty command ends at its "|": the command after it runs, at the top
# level and in a global command list; a comment still takes the whole line
args: -s f
--- in/f
<<< five.txt
--- stdin
|p
g/o/|p
"|p
3
||.p
--- stdout
one
one
two
four
three
