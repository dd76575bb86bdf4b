args: -s f
--- in/f
a
--- stdin
s/a\)/b/
--- stderr
mismatched \)
--- status
1
