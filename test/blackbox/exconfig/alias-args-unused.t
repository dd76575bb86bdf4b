# A multi-line alias without selectors takes no arguments.
args: -s
--- stdin
alias m {
echo a
echo b
}
m
m arg
--- stdout
a
b
--- stderr
the m alias doesn't use arguments
--- status
1
