# exitcode set explicitly in a script wins over the 1 of a later error; set
# to 0 it hides the error from the status.
args: -G quit -c q
--- check
KOVRA=@KOVRA@
st=0; printf 'set exitcode=3\nbogus\n' | "$KOVRA" -s >out 2>err || st=$?
test $st = 3
printf 'bad command name bogus\n' | cmp - err
st=0; printf 'set exitcode=0\nbogus\n' | "$KOVRA" -s >out 2>err || st=$?
test $st = 0
printf 'bad command name bogus\n' | cmp - err
st=0; printf 'bogus\n' | "$KOVRA" -s >out 2>err || st=$?
test $st = 1
test ! -s out
