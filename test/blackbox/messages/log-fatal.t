# A fatal message goes to the -o log file too: a second kovra on a busy
# session file writes "session file busy" there and ends with status 1.
args: -G quit -c q
--- in/t
one
--- check
KOVRA=@KOVRA@
. @SRC@/test/blackbox/session/lib.sh
printf '%s\n' "$busyloop" >loop
"$KOVRA" -f s.ses -s t <loop >out1 2>err1 &
pid=$!
waitfor -e ready
st=0; printf 'q\n' | "$KOVRA" -o log -f s.ses -s t >out2 2>err2 || st=$?
kill -TERM $pid
test $st = 1
printf 'session file busy\n' | cmp - log
test ! -s err2
reap $pid
test $st = 1
