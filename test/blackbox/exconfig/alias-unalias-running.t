# A running alias cannot be removed.
args: -s
--- stdin
alias u unalias u
u
--- stderr
can't unalias u because it is in use
--- status
1
