# Alias names are letters and digits.
args: -s
--- stdin
alias x2 echo ok
x2
alias x-y echo no
--- stdout
ok
--- stderr
alias names must be alphanumeric
--- status
1
