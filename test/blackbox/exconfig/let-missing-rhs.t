# "let" needs "name = expression".
args: -s
--- stdin
let report=2*3
calc report
let report
--- stdout
6
--- stderr
missing rhs
--- status
1
