args: -s f
--- in/f
word
a.c abc
foo bar
x
--- stdin
1s/w\(or\)d/\U&\E!\u\1\l\LXY/
set nomagic
2s/a.c/[\&&]/
2s/b/\U&\E/
set magic
3s/\(foo\) \(bar\)/\2\t\1/l
4s/x/ab/
4s/b/~x/
4s/aa/12\n3/
%p
--- stdout
bar^Ifoo$
WORD!Orxy
[a.c&] a&c
bar     foo
1
2
3bx
