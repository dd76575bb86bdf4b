# An editor that reads its own session file as text (":r") keeps the file
# locked: closing that second descriptor of the file does not let a second
# editor in.
args: -G quit -c q
--- in/t
one
--- check
KOVRA=@KOVRA@
. @SRC@/test/blackbox/session/lib.sh
printf 'r s.ses\n%s\n' "$busyloop" >loop
"$KOVRA" -f s.ses -s t <loop >out1 2>err1 &
pid=$!
trap 'kill -KILL $pid 2>/dev/null || true' EXIT
waitfor -e ready
st=0
printf '1p\n' | "$KOVRA" -f s.ses -s t >out2 2>err2 || st=$?
test $st = 1
kill -KILL $pid
reap $pid
printf 'session file busy\n' | cmp - err2
