args: -s f
--- in/f
one
two
three
four
--- stdin
g/o/s//0/g|s/$/!/
v/0/d
g!/!/p
%p
g/^/m0
%p
g/0/s/!/?/|s/0/o/p
--- stdout
0ne!
two0!
four0!
four0!
two0!
0ne!
fouro?
twoo?
one?
