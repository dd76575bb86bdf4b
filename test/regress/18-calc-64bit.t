# The evaluator computes in 64 bits: 2147483647+1 and 65536*65536 have their
# true values, and a result past 64 bits is an error instead of a wrapped
# number (the script stops there with status 1).
args: -s
--- stdin
calculate 2147483647+1
calculate 65536*65536
calculate 9223372036854775807+1
echo not reached
--- stdout
2147483648
4294967296
--- stderr
arithmetic overflow
--- status
1
