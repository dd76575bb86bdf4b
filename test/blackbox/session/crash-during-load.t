# A kill in the middle of reading a file commits nothing of it: the text
# read so far went only to blocks that no commit names, and -r brings back
# the state of the last completed command. Killed while start-up reads
# big.txt, the session holds no buffer of it; killed while ":e big.txt"
# reads it, small.txt is the session's text, as before the command.
args: -G quit -c q
skip-unless: strace -qq -o /dev/null true
--- check
KOVRA=@KOVRA@
seq 1 2000000 >big.txt
printf 'small\n' >small.txt
# nth N: the number, among all the reads of the traced run, of the Nth
# read of big.txt (whose pieces are a MiB each: it takes a dozen).
nth() {
    awk -v want="$1" '/"big.txt"/ { open = 1; next } /^read\(/ { c++; if (open && ++r == want) { print c; exit } }' trace
}
strace -qq -o trace -e trace=read,openat "$KOVRA" -f dry.ses -s big.txt </dev/null >/dev/null 2>&1
n=$(nth 6)
test -n "$n"
st=0
strace -qq -o /dev/null -e trace=read -e inject=read:signal=SIGKILL:when=$n "$KOVRA" -f s.ses -s big.txt </dev/null >out 2>err || st=$?
test $st -ne 0
# Blocks of the text were written before the kill: the file holds them.
test "$(stat -c %s s.ses)" -gt 1000000
st=0
printf 'buffer big.txt\n' | "$KOVRA" -r -f s.ses -s >out2 2>err2 || st=$?
test $st = 1
printf 'no buffer named big.txt\n' | cmp - err2

printf 'e big.txt\n' >load
strace -qq -o trace -e trace=read,openat "$KOVRA" -f dry2.ses -s small.txt <load >/dev/null 2>&1
n=$(nth 6)
test -n "$n"
st=0
strace -qq -o /dev/null -e trace=read -e inject=read:signal=SIGKILL:when=$n "$KOVRA" -f s2.ses -s small.txt <load >out 2>err || st=$?
test $st -ne 0
test "$(stat -c %s s2.ses)" -gt 1000000
printf 'buffer big.txt\n' | "$KOVRA" -r -f s2.ses -s >out3 2>err3 || true
printf 'no buffer named big.txt\n' | cmp - err3
printf 'buffer small.txt\n%%p\n' | "$KOVRA" -r -f s2.ses -s >out4 2>err4
printf 'small\n' | cmp - out4
test ! -s err4
