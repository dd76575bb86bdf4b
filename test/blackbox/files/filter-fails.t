# A filter that fails is "failed" and the range keeps its text.
args: -s f
--- in/f
b
a
--- stdin
%!false
--- stderr
false failed
--- status
1
--- expect/f
b
a
