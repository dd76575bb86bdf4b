# text that runs itself stops with a message instead of exhausting the
# stack: a cut buffer holding "@a", a script that sources itself
args: -s f
--- in/f
<<< five.txt
--- stdin
0a
@a
.
1y a
@a
--- stderr
commands nested too deeply
--- status
1
--- check
printf 'so s\n' > s
printf 'so s\n' | "@KOVRA@" -s f 2>err >/dev/null || :
test "$(cat err)" = "commands nested too deeply"
