# A default needs its ")" on the same line.
args: -s
--- stdin
alias d echo !(x
d
--- stderr
malformed !() in alias d
--- status
1
