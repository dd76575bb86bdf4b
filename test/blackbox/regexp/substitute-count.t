args: -s f
--- in/f
a
a
a
a
a
--- stdin
2s/a/b/ 3
set gdefault
1s/a/c/
%p
1s/c/d/g.2
--- stdout
c
b
b
b
a
--- stderr
can't mix instance number .2 and g flag
--- status
1
