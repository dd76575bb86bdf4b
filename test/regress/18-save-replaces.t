# Saving a plain file with one link writes a new file and renames it over
# the old one: the inode changes; the mode, the owner and group (another
# user's, when we are root) and the extended attributes stay; nothing else
# is left in the directory. A hard-linked file keeps its inode and every
# name sees the new text; a symbolic link stays a link to the file written.
args: -G quit -c q
--- check
KOVRA=@KOVRA@
mkdir d && cd d
printf 'one\ntwo\n' >f
chmod 2640 f
[ "$(id -u)" = 0 ] && chown 65534:65534 f
python3 -c 'import os; os.setxattr("f", "user.kovra", b"kept")' 2>/dev/null && xattr=1
before=$(stat -c '%i %a %u %g' f)
printf '1d\nw\n' | "$KOVRA" -s f
after=$(stat -c '%i %a %u %g' f)
test "${before%% *}" != "${after%% *}"
test "${before#* }" = "${after#* }"
[ -z "$xattr" ] || python3 -c 'import os; assert os.getxattr("f", "user.kovra") == b"kept"'
printf 'two\n' | cmp - f
test "$(ls -A)" = f
ln f hard
ln -s f sym
inode=$(stat -c %i f)
printf '$a\nthree\n.\nw\n' | "$KOVRA" -s sym
test "$(stat -c %i f)" = "$inode" && test -L sym
printf 'two\nthree\n' | cmp - hard
test "$(ls -A | tr '\n' ' ')" = "f hard sym "
