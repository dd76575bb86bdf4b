args: -s f
--- in/f
a
--- stdin
s/a/~/
--- stderr
no previous text to substitute for ~
--- status
1
