# A filter the shell cannot find is "can't run", said once, and the range
# keeps its text.
args: -s f
env: SHELL=/bin/sh
--- in/f
b
a
--- stdin
%!nosuchcommand-kovra
--- stderr
can't run nosuchcommand-kovra
--- status
1
--- expect/f
b
a
