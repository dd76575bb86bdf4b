args: -s f
--- in/f
a a a
xaxa
abc
word word
a a
--- stdin
1s/a/b/
2s/a/b/.2
3s/x*/-/g
4s/\(w\)\(ord\)/\u\2\1/g
5s/a/[&]/g
%p
--- stdout
b a a
xaxb
-a-b-c-
Ordw Ordw
[a] [a]
