# global selects its lines first and then runs the commands on each selected
# line that still exists: lines its own commands insert further down are
# never visited (as in vim and nvi), so copies and moves to the next line end.
args: -G quit -c q
--- check
KOVRA=@KOVRA@
while read -r cmd want; do
    printf 'a\nb\nc\n' >f
    printf '%s\nw\n' "$cmd" | "$KOVRA" -s f || { echo "$cmd failed"; exit 1; }
    test "$(tr '\n' ' ' <f)" = "$(echo "$want" | tr _ ' ')" || { echo "$cmd:"; cat f; exit 1; }
done <<'CASES'
g/a/t+1 a_b_a_c_
g/a/t2 a_b_a_c_
g/a/m+1 b_a_c_
1,2g/./t+1 a_b_a_b_c_
1,2g/./m+1 a_b_c_
g/./t. a_a_b_b_c_c_
g/b/+1d a_b_
CASES
# the last line has no line after it: the loop ends with the error
printf 'a\nb\nc\n' >f
printf 'g/./t+1\n' | "$KOVRA" -s f 2>err && exit 1
printf 'bad delta\n' | cmp - err
