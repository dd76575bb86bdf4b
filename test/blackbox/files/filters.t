# Filters through a real shell: reading a command's output, writing lines
# to a command, filtering the whole buffer; a command the shell cannot find
# is reported as such and inserts nothing.
args: -s f
--- in/f
c
b
a
--- stdin
r !echo hi
2,3w !cat >x
%!sort
w
r !nosuchcommand-kovra
--- stderr
can't run nosuchcommand-kovra
--- status
1
--- expect/f
a
b
c
hi
--- expect/x
hi
b
