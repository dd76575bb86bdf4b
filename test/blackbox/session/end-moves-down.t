# A named session file is cut, at a normal end, to what its state uses. The
# text of big is freed then; small (kept with retain) and its undo version,
# edited after big was read, lie past it, and move down so that the file
# can be cut. A kill at any session write of that end leaves a file from
# which -r brings back small and its undo version, never a refusal; with
# sync off and on (without it the commit records are stored, not written).
args: -G quit -c q
skip-unless: strace -qq -o /dev/null true
--- check
KOVRA=@KOVRA@
seq 1 300000 >big
printf 'marker\n' >marker
for sync in nosync sync; do
printf 'set %s\ne big\ne small\nset retain undolevels=9\n1s/keep/kept/\n$a\ntwo\n.\nw\ne big\nr marker\nq!\n' $sync >script
printf 'buffer small\n%%p\nundo\n%%p\n' >restart
printf 'kept\ntwo\nkept\n' >want
writes=pwrite64,pwritev,ftruncate,fdatasync
printf 'keep\n' >small
rm -f s.ses
strace -qq -o trace -e signal=none -e trace=openat,$writes "$KOVRA" -f s.ses -s <script >/dev/null 2>&1
test "$(stat -c %s s.ses)" -lt 100000
"$KOVRA" -r -f s.ses -s <restart >out 2>err
cmp want out
test ! -s err
# name index: the writes of the end, numbered per kind of call from the
# start of the run, as strace's when= counts them.
awk '/"marker"/ { after = 1; next }
     match($0, /^[a-z0-9]+\(/) { n = substr($0, 1, RLENGTH - 1); if (n == "openat") next; c[n]++; if (after) print n, c[n] }' trace >points
grep -q '^pwritev ' points
test $sync = nosync || grep -q '^pwrite64 ' points
grep -q '^ftruncate ' points
while read -r name k; do
    rm -f s.ses
    printf 'keep\n' >small
    st=0
    strace -qq -o /dev/null -e signal=none -e trace=$writes -e inject=$name:signal=SIGKILL:when=$k \
        "$KOVRA" -f s.ses -s <script >/dev/null 2>&1 || st=$?
    test $st = 137
    "$KOVRA" -r -f s.ses -s <restart >out 2>err || { echo "$name $k: $(cat err)"; exit 1; }
    cmp want out || { echo "$name $k: $(cat out)"; exit 1; }
done <points
done
