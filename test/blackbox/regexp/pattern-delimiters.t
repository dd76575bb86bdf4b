args: -s f
--- in/f
a/b
abc
x]y
--- stdin
g/[/]/p
2s/b/1\
2/
4s/[]]/-/
?a[/]?s//|/
%p
--- stdout
a/b
|b
a1
2c
x-y
