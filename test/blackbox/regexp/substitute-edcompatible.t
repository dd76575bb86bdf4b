args: -s f
--- in/f
aaa
aaa
aaa
aaa
--- stdin
set edcompatible
1s/a/b/g
2s/a/c/
3s/a/d/g
3s/a/e/
set noedcompatible gdefault
4s/a/x/
4s/x/y/g
%p
--- stdout
bbb
ccc
dea
yxx
