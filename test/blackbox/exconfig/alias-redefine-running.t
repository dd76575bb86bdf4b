# A running alias cannot be redefined.
args: -s
--- stdin
alias r alias r echo
r
--- stderr
can't redefine r because it is in use
--- status
1
