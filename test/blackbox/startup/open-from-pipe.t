# The open interface chosen by name takes keys from standard input even when
# it is no terminal; the end of that input ends the editor, keeping the
# session file (status 1).
args: -G open file
--- in/file
text
--- stdin
:s/text/done/
:w
--- expect/file
done
--- status
1
--- stdout any
--- stderr
hang-up: session file kept
