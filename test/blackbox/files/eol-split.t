# A CR LF pair that straddles two reads of a MiB (the first line is
# 1048575 characters long) is still one line end, in both directions.
args: -G quit -c q
--- check
KOVRA=@KOVRA@
{ head -c 1048575 /dev/zero | tr '\0' x; printf '\r\n'
  awk 'BEGIN { for (i = 0; i < 300; i++) printf "line %d\r\n", i }'; } >big
cp big orig
printf 'set readeol=dos\ne!\nset writeeol=unix\nw! unix\nset writeeol=same\nw\n$p\n' |
    "$KOVRA" -s big >out 2>err
cmp big orig
test "$(tr -d -c '\r' <unix | wc -c)" = 0
test "$(wc -l <unix)" = 301
test "$(head -n 1 unix | wc -c)" = 1048576
grep -q '^line 299$' out
