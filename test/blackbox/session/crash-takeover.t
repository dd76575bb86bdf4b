# After a crash (SIGKILL) the session file still names its dead owner:
# opening it with -f alone stops with "already in use" and changes nothing;
# -r takes it over and brings the buffer back read-only; after that run's
# normal end the file is free again.
args: -G quit -c q
--- in/t
one
--- check
KOVRA=@KOVRA@
. @SRC@/test/blackbox/session/lib.sh
crash '1s/one/changed/
$a
added
.
e! other
a
x
.' t
cp s.ses before
st=0
printf 'q\n' | "$KOVRA" -f s.ses -s >out2 2>err2 || st=$?
test $st = 1
printf 'already in use\n' | cmp - err2
cmp s.ses before
printf 'buffer t\n%%p\nset readonly?\n' | "$KOVRA" -r -f s.ses -s >out3 2>err3
printf 'changed\nadded\nreadonly\n' | cmp - out3
test ! -s err3
printf 'buffer t\n1p\n' | "$KOVRA" -f s.ses -s >out4 2>err4
printf 'changed\n' | cmp - out4
test ! -s err4
