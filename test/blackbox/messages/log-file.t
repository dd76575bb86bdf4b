# -o sends the messages to the log file, which is created with 0666 minus
# the umask; printed text still goes to standard output. (The script's
# reports are not printed; its error is.)
args: -G quit -c q
--- check
KOVRA=@KOVRA@
printf 'x\n' >f
umask 027
st=0; printf '1p\nw\nbogus\n' | "$KOVRA" -o log -s f >out 2>err || st=$?
test $st = 1
printf 'x\n' | cmp - out
test ! -s err
printf 'bad command name bogus\n' >want
cmp want log
test "$(stat -c %a log)" = 640
umask 0
rm log
printf 'q\n' | "$KOVRA" -o log -s f
test "$(stat -c %a log)" = 666
# an information message (the quit interface's report) goes there too
"$KOVRA" -o info -G quit -f s.ses >out 2>err
test ! -s out
test ! -s err
grep -q '^session=.*s\.ses$' info
