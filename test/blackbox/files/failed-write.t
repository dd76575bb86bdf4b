# A write that fails part-way (the file-size limit; a full device) names the
# system's error and leaves the old file as it was, and the editor lives on:
# the next command still runs. The session is kept in memory ("ram") so
# that only the write meets the limit.
args: -s
--- stdin
a
x
.
try w! /dev/full
then echo not refused
echo after
--- stdout
after
--- check
KOVRA=@KOVRA@
printf 'precious\n' >f
awk 'BEGIN { for (i = 0; i < 4000; i++) printf "%070d\n", i }' >big
(ulimit -f 100; printf 'r big\nw\n' | "$KOVRA" -f ram -s f >out 2>err) && exit 1
printf 'precious\n' | cmp - f
printf "can't write f: File too large\nf left as it was\n" | cmp - err
printf 'a\nx\n.\nw! /dev/full\n' | "$KOVRA" -s >out 2>err && exit 1
printf "can't write /dev/full: No space left on device\n" | cmp - err
