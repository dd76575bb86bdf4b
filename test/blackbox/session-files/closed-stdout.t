# Started with its standard output closed, kovra must not let the session
# file (or any other file) take descriptor 1: printed text would land in
# it and overwrite the superblock. The printed text goes nowhere; the
# session survives.
args: -G quit -c q
--- check
KOVRA=@KOVRA@
seq 1 3000 >t
# preserve keeps the session file and the buffer in it
printf '1s/^/x/\npreserve\n' | "$KOVRA" -f s.ses -s t >/dev/null 2>&1 || true
printf 'buffer t\n%%p\npreserve\n' | "$KOVRA" -f s.ses -s >&- 2>/dev/null || true
printf 'buffer t\n1p\n$p\n' | "$KOVRA" -f s.ses -s >out 2>err
printf 'x1\n3000\n' | cmp - out
test ! -s err
printf 'w! copy\n' | "$KOVRA" -s t >&-
cmp t copy
