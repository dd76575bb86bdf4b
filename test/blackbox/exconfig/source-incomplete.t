# A sourced file that ends inside a "{" block is reported.
args: -s
--- in/inc
echo runs
alias x {
echo y
--- stdin
source inc
echo not reached
--- stdout
runs
--- stderr
incomplete command at the end of inc
--- status
1
