# A read or write filter that fails is reported like a failing "!" command,
# and the script stops there with status 1 (it went on silently, status 0).
args: -G quit -c q
--- check
KOVRA=@KOVRA@
printf 'x\n' >f
while IFS='|' read -r cmd want; do
    printf '%s\necho AFTER\n' "$cmd" | "$KOVRA" -s f >out 2>err && { echo "$cmd: status 0"; exit 1; }
    test ! -s out || { echo "$cmd went on"; exit 1; }
    printf '%s\n' "$want" | cmp - err || { echo "$cmd:"; cat err; exit 1; }
done <<'CASES'
r !false|false failed
r !wc -c nosuchfile|wc -c nosuchfile failed
w !false|false failed
1,1w !exit 3|exit 3 failed
CASES
