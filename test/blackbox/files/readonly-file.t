# A file without write permission loads read-only; "w" refuses, and "w!"
# cannot overwrite it either: its text stays.
args: -G quit -c q
--- check
KOVRA=@KOVRA@
printf 'kept\n' >ro
chmod 444 ro
printf 'set readonly?\n1s/kept/lost/\ntry w\nw!\n' | "$KOVRA" -s ro >out 2>err && exit 1
printf 'readonly\n' | cmp - out
printf 'ro unwritable\n' | cmp - err
printf 'kept\n' | cmp - ro
printf '1s/kept/lost/\nw\n' | "$KOVRA" -s ro >out 2>err && exit 1
printf 'ro readonly\n' | cmp - err
