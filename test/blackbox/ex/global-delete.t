args: -s f
--- in/f
a

b


c
--- stdin
g/^$/d
%p
--- stdout
a
b
c
