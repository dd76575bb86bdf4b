args: -s f
--- in/f
x
y
--- stdin
/x/p
--- stderr
no match
--- status
1
