# A file whose reading fails half way leaves a buffer that holds only part
# of it: the error is named at once, and a restart says so instead of
# passing it off as the whole file.
# A file is read in pieces of a MiB: big.txt (13 MiB) takes a dozen.
args: -G quit -c q
skip-unless: strace -qq -o /dev/null true
--- check
KOVRA=@KOVRA@
seq 1 2000000 >big.txt
# The third read of big.txt, counted among all the reads of a run.
strace -qq -o trace -e trace=read,openat "$KOVRA" -f dry.ses -s big.txt </dev/null >/dev/null 2>&1
n=$(awk '/"big.txt"/ { open = 1; next } /^read\(/ { c++; if (open && ++r == 3) { print c; exit } }' trace)
test -n "$n"
strace -qq -o /dev/null -e trace=read -e inject=read:error=EIO:when=$n "$KOVRA" -f s.ses -s big.txt </dev/null >out 2>err || true
printf "can't read big.txt: Input/output error\n" | cmp - err
printf 'buffer big.txt\n$p\n' | "$KOVRA" -r -f s.ses -s >out2 2>err2 || true
printf 'big.txt was not loaded completely\n' | cmp - err2
last=$(cat out2)
test "$last" -gt 0 && test "$last" -lt 2000000
