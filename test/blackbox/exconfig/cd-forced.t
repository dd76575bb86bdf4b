# "cd!" changes anyway, remembers the old directory and clears "edited".
args: -s f
--- in/f
one
two
three
four
--- in/sub/x
x
--- stdin
1d
cd! sub
!pwd
calc previousdir
calc edited
--- stdout
@TMP@/work/sub
@TMP@/work
False
