# Shell commands and filters; "%" and "#" reach the shell quoted, so a file
# name cannot add commands of its own.
args: -s 'x;touch${IFS}pwned'
--- in/x;touch${IFS}pwned
cherry
apple
banana
--- stdin
1,3!sort
%p
!echo output only
%p
!echo %
!echo \%
2!tr a-z A-Z
%p
--- stdout
apple
banana
cherry
output only
apple
banana
cherry
x;touch${IFS}pwned
%
apple
BANANA
cherry
--- expect/x;touch${IFS}pwned
cherry
apple
banana
--- absent
pwned
