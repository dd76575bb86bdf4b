# A second kovra on a session file that a running one has open stops with
# "session file busy" (status 1) and leaves the file alone. SIGTERM then
# ends the first one through the fatal path: status 1, the message on
# standard error, the session kept for -r, which finds the text again.
args: -G quit -c q
--- in/t
one
--- check
KOVRA=@KOVRA@
. @SRC@/test/blackbox/session/lib.sh
printf '1s/one/changed/\n%s\n' "$busyloop" >loop
"$KOVRA" -f s.ses -s t <loop >out1 2>err1 &
pid=$!
waitfor -e ready
# The first editor still commits what it did after writing "ready": frozen,
# it writes nothing while the second one tries the file.
freeze $pid
cp s.ses before
st=0
printf '1p\n' | "$KOVRA" -f s.ses -s t >out2 2>err2 || st=$?
test $st = 1
printf 'session file busy\n' | cmp - err2
test ! -s out2
cmp s.ses before
kill -TERM $pid
thaw $pid
reap $pid
test $st = 1
printf 'terminated: session file kept\n' | cmp - err1
printf 'buffer t\n%%p\n' | "$KOVRA" -r -f s.ses -s >out3 2>err3
printf 'changed\n' | cmp - out3
test ! -s err3
