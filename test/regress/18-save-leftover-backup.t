# A backup that an overwrite in place left when it was killed (here made by
# hand) is reported by the next start on the file, with the way to get the
# old text back, and no save in place goes over it.
args: -G quit -c q
--- check
KOVRA=@KOVRA@
printf 'half new\n' >f
ln f other
printf 'the old text\n' >.f.kovra-old
printf 'w\n' | "$KOVRA" -s f >out 2>err && exit 1
cat >want <<'WANT'
an interrupted save of f left its old text in .f.kovra-old; to get it back, copy .f.kovra-old over f and remove .f.kovra-old
f not written: .f.kovra-old holds the old text of an interrupted save; move it away first
WANT
cmp want err
printf 'half new\n' | cmp - f
printf 'the old text\n' | cmp - .f.kovra-old
# the same through the other name of the file, when the backup lies in the
# directory for temporary files
mkdir tmp
mv .f.kovra-old "tmp/kovra-old-$(id -u)-$(stat -c '%d-%i' f)"
printf 'q\n' | TMPDIR=$PWD/tmp "$KOVRA" -s other >out 2>err && exit 1
grep -q "an interrupted save of other left its old text in $PWD/tmp/kovra-old-" err
