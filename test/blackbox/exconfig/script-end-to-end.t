# A script a user would write: aliases with addresses and arguments, loops
# over the lines with while, option tests with if, and a file written.
args: -s list
--- in/list
apple
banana
cherry
--- stdin
" Numbers the lines of a list, flags the lines holding a word, and writes
" the result when the options are as expected.
alias num eval !<s/^/(!<). /
alias flag {
!%g/!1/s/$/   <- !1/
}
let i=1
while i<=buflines
do {
eval (i)num
let i=i+1
}
%flag an
if wrapscan
then echo wrapscan is on
else echo wrapscan is off
set nowrapscan
if !wrapscan && buflines>2
then eval echo (buflines) lines
else echo not reached
w numbered
%p
--- stdout
wrapscan is on
3 lines
1. apple
2. banana   <- an
3. cherry
--- expect/numbered
1. apple
2. banana   <- an
3. cherry
--- expect/list
apple
banana
cherry
