# SIGTERM while a filter runs ends the editor at once through the fatal path,
# and its program with it, instead of waiting for the program to finish.
args: -G quit -c q
--- check
KOVRA=@KOVRA@
. @SRC@/test/blackbox/session/lib.sh
printf 'one\n' >t
# The filter's shell leaves its process id (which the sleep then takes).
printf 'w! ready\nr !echo $$ >started.tmp; mv started.tmp started; exec sleep 37\necho ran to the end\n' >script
"$KOVRA" -f s.ses -s t <script >out1 2>err1 &
pid=$!
waitfor -s started
kill -TERM $pid
reap $pid
test $st = 1
printf 'terminated: session file kept\n' | cmp - err1
test -e s.ses
waitgone "$(cat started)"
