# A long script of short commands, none of which polls by itself, still
# notices SIGTERM between two commands: it ends at once through the fatal
# path instead of running to the end.
args: -G quit -c q
--- in/t
one
--- check
KOVRA=@KOVRA@
. @SRC@/test/blackbox/session/lib.sh
{ echo 'w! ready'; yes 'let i=1' | head -n 500000; echo 'echo ran to the end'; } >long
"$KOVRA" -f s.ses -s t <long >out1 2>err1 &
pid=$!
waitfor -e ready
kill -TERM $pid
reap $pid
test $st = 1
printf 'terminated: session file kept\n' | cmp - err1
test ! -s out1
test -e s.ses
