# An argument too long for the evaluator still shows in its message (cut to
# the message length) instead of the bare "$1".
args: -G quit -c q
--- check
long=$(printf '%01500d' 0 | tr 0 x)
@KOVRA@ -G quit -c "r !$long" 2>err >/dev/null || true
want="can't run $(printf '%0189d' 0 | tr 0 x)"
test "$(cat err)" = "$want"
