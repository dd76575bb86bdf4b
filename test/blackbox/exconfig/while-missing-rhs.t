# "while" needs a condition.
args: -s
--- stdin
while
--- stderr
missing rhs
--- status
1
