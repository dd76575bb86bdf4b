# A "!" after the start of the first shell command has no previous command
# to stand for.
args: -s f
--- in/f
one
--- stdin
r !echo x!
--- stderr
no value to substitute for !
--- status
1
--- expect/f
one
