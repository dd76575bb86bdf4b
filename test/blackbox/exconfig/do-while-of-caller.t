# The condition of the caller's "while" is not seen inside an alias.
args: -s
--- stdin
alias body do echo inner
let i=0
while i<1
body
--- stderr
missing :while
--- status
1
