# undo with no version left fails with a message (the script stopped
# there without one and exited 0); redo likewise
args: -s f
--- in/f
<<< five.txt
--- stdin
1p
undo
2p
--- stdout
one
--- stderr
nothing to undo
--- status
1
--- check
printf 'redo\n' | "@KOVRA@" -s f 2>err >/dev/null || :
grep -qx 'nothing to redo' err
