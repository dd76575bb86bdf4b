args: -s f
skip-unless: grep -q 'EX_SUBSTITUTE, ex_substitute' @SRC@/src/ex/cmdnames.cc
--- in/f
x
--- stdin
set nosaveregexp
s/x/y/
p
&
--- stdout
y
--- stderr
no previous regular expression
--- status
1
