# Under safer the exit commands that write a named file are refused as
# write is: they wrote the file. Saving the buffer's own file still works.
args: -G quit -c q
--- check
KOVRA=@KOVRA@
printf 'x\n' >f
while IFS='|' read -r cmd want; do
    printf 'a\ny\n.\n%s\n' "$cmd" | "$KOVRA" -S -s f 2>err && { echo "$cmd: status 0"; exit 1; }
    printf '%s\n' "$want" | cmp - err || { echo "$cmd:"; cat err; exit 1; }
    test ! -e NAME || { echo "$cmd wrote NAME"; exit 1; }
    printf 'x\n' | cmp - f || exit 1
done <<'CASES'
wq NAME|wquit is unsafe
x NAME|xit is unsafe
xit NAME|xit is unsafe
wq! NAME|wquit is unsafe
w NAME|write is unsafe
CASES
printf 'a\ny\n.\nwq\n' | "$KOVRA" -S -s f
printf 'x\ny\n' | cmp - f
