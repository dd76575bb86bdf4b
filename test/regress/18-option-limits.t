# Number options take only values the code can compute with: each of these
# overflowed (in the shift, the undo bookkeeping, storing wrapmargin, z)
# before, and is now refused by the option's range; the file is untouched.
args: -G quit -c q
--- check
KOVRA=@KOVRA@
printf 'x\n' >f
while read -r cmd want; do
    printf "%s\nw\n" "$(echo "$cmd" | tr _ " ")" | tr '|' '\n' | "$KOVRA" -s f >out 2>err && { echo "$cmd: status 0"; exit 1; }
    printf '%s\n' "$want" | tr '_' ' ' | cmp - err || { echo "$cmd:"; cat err; exit 1; }
    printf 'x\n' | cmp - f || exit 1
done <<'CASES'
set_sw=4611686018427387904|>> shiftwidth_must_be_between_0_and_1000
set_sw=-9223372036854775808|< shiftwidth_must_be_between_0_and_1000
set_sw=9223372036854775807|> shiftwidth_must_be_between_0_and_1000
set_ul=99999999999999999999|s/x/y/|u undolevels_must_be_between_0_and_1000000
set_wm=99999999999999999999 wrapmargin_must_be_between_0_and_80
set_window=9223372036854775807|z window_must_be_between_0_and_1000000000
CASES
