# An alias invoked with "!" must use "!?".
args: -s
--- stdin
alias a1 echo x
a1
a1!
--- stdout
x
--- stderr
the a1 alias doesn't use a ! suffix
--- status
1
