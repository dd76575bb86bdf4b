# A session file made in a SESSIONPATH directory is temporary: a normal end
# deletes it. A hang-up (SIGHUP) takes the fatal path instead: "hang-up:
# session file kept", status 1, and the file stays for -r.
args: -s t
env: SESSIONPATH=@TMP@/work
--- in/t
one
--- stdin
set tempsession?
--- stdout
tempsession
--- absent
KVR00001.SES
--- check
KOVRA=@KOVRA@
. @SRC@/test/blackbox/session/lib.sh
test ! -e KVR00001.SES
printf '%s\n' "$busyloop" >loop
"$KOVRA" -s t <loop >out1 2>err1 &
pid=$!
waitfor -e ready
test -e KVR00001.SES
kill -HUP $pid
reap $pid
test $st = 1
printf 'hang-up: session file kept\n' | cmp - err1
test -e KVR00001.SES
printf 'buffer t\n%%p\n' | "$KOVRA" -r -s >out2 2>err2
printf 'one\n' | cmp - out2
