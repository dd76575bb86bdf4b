# Saving an existing file rewrites it in place: through a symbolic link and
# through a hard link the inode, the mode and both names stay. A new file
# gets 0666 minus the umask.
args: -G quit -c q
--- check
KOVRA=@KOVRA@
printf 'one\ntwo\n' >f
chmod 640 f
ln f hard
ln -s f sym
before=$(stat -c '%i %a %h' f)
printf '1d\nw\n' | "$KOVRA" -s sym >/dev/null
printf '$a\nthree\n.\nw\n' | "$KOVRA" -s hard >/dev/null
test "$(stat -c '%i %a %h' f)" = "$before"
test -L sym
printf 'two\nthree\n' | cmp - f
cmp f hard
umask 027
printf 'w new\n' | "$KOVRA" -s f >/dev/null
test "$(stat -c '%a' new)" = 640
umask 0
printf 'w new0\n' | "$KOVRA" -s f >/dev/null
test "$(stat -c '%a' new0)" = 666
