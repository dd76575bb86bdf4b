# One damaged text block costs the buffer that uses it: -r names it and
# brings back every other buffer, whole.
args: -G quit -c q
--- check
KOVRA=@KOVRA@
GARBLE=@SRC@/test/blackbox/session-files/garble.py
seq 1 10000 >t
seq 5 9 >other
printf 'e other\n1s/^/o/\nw\ne t\n1s/^/x/\npreserve\n' | "$KOVRA" -b 512 -f good.ses -s t >/dev/null 2>&1 || true
"$GARBLE" good.ses t text-damaged bad.ses
st=0
printf 'buffer other\n%%p\nbuffer t\n' | "$KOVRA" -r -f bad.ses -s >out 2>err || st=$?
test $st = 1
printf 'o5\n6\n7\n8\n9\n' | cmp - out
printf 'session file bad.ses: buffer t damaged\nno buffer named t\n' >want
diff want err
