args: -s f
--- in/f
a
--- stdin
s/\(a/b/
--- stderr
not enough \)s
--- status
1
