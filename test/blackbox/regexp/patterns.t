args: -s f
--- in/f
abc
a.c
x$y
^a
a|b
[x]
foo_bar baz
aaab
AbC
--- stdin
g/a\.c/p
g/x$y/p
g/^^/p
g/a\|b/p
g/\<baz\>/p
g/^a\{3\}b$/p
g/[[:upper:]][[:lower:]]/p
set nomagic
g/[x]/p
g/^a.c$/p
--- stdout
a.c
x$y
^a
a|b
foo_bar baz
aaab
AbC
[x]
a.c
