# "if" needs an expression.
args: -s
--- stdin
if
--- stderr
missing rhs
--- status
1
