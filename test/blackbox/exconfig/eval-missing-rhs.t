# "eval" needs an expression.
args: -s
--- stdin
eval
--- stderr
missing rhs
--- status
1
