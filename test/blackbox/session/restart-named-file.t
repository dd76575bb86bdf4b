# -r with a file name shows the recovered buffer of that name, not the file
# read again from disk, and its undo versions are still the recovered ones;
# a name the session does not hold is read from its file as usual.
args: -G quit -c q
--- in/t
one
--- in/u
disk
--- check
KOVRA=@KOVRA@
. @SRC@/test/blackbox/session/lib.sh
crash '1s/one/changed/
$a
added
.' t
cp s.ses crashed
printf '%%p\nundo\n%%p\nset readonly? modified?\n' | "$KOVRA" -r -f s.ses -s t >out2 2>err2
printf 'changed\nadded\nchanged\nmodified  readonly\n' | cmp - out2
test ! -s err2
cp crashed s.ses
printf '%%p\nbuffer t\n%%p\n' | "$KOVRA" -r -f s.ses -s u >out3 2>err3
printf 'disk\nchanged\nadded\n' | cmp - out3
test ! -s err3
