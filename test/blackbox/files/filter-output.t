# What a written filter prints (its errors included) is shown as the
# script's output, in order; a filter the shell cannot find is reported.
args: -s f
env: SHELL=/bin/sh
--- in/f
b
c
a
--- stdin
1p
w !sort
2,3w !tr a-z A-Z
w !nosuchcommand-kovra
--- stdout
b
a
b
c
C
A
/bin/sh: 1: nosuchcommand-kovra: not found
--- stderr
can't run nosuchcommand-kovra
--- status
1
