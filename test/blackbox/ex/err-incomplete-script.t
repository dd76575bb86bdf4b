# a script that ends inside a command (an open "{" block, text lines without
# their "." line, a final backslash) fails with a message instead of
# dropping the command silently
args: -s f
--- in/f
<<< five.txt
--- stdin
1p
g/o/{
p
--- stdout
one
--- stderr
incomplete command at the end of the script
--- status
1
--- check
for s in '$a\nsix\n' 'g/o/p\\'; do
    printf "$s" | "@KOVRA@" -s f 2>err >/dev/null || :
    grep -qx 'incomplete command at the end of the script' err
done
