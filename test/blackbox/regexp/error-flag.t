args: -s f
--- in/f
a
--- stdin
s/a/b/gq
--- stderr
unsupported flag 'q'
--- status
1
