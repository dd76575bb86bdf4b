# An alias invoked with addresses must use "!<", "!>" or "!%".
args: -s f
--- in/f
one
two
three
four
--- stdin
alias a1 echo x
1,2a1
--- stderr
the a1 alias doesn't use addresses
--- status
1
