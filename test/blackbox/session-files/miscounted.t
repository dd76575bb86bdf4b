# A crash between writing a text block and writing its chain entry leaves
# newline counts that disagree with the text. The restarted session counts
# the newlines in the text: line numbers, addresses and the written file
# are those of the text itself.
args: -G quit -c q
--- check
KOVRA=@KOVRA@
GARBLE=@SRC@/test/blackbox/session-files/garble.py
seq 1 2000 >t
# preserve keeps the session file and the buffer in it
printf '1s/^/x/\npreserve\n' | "$KOVRA" -f good.ses -s t >/dev/null 2>&1 || true
"$GARBLE" good.ses t newlines-miscounted bad.ses
printf 'buffer t\n$p\n300p\n700,701p\nw! back\n' | "$KOVRA" -r -f bad.ses -s >out 2>err
printf '2000\n300\n700\n701\n' | cmp - out
test ! -s err
{ echo x1; seq 2 2000; } | cmp - back
