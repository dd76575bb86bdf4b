args: -s f
--- in/f
a a
b a
c
d d d
--- stdin
s/a/X/p
2s/a/Y/#
3s/c/\t/l
4s/d/D/g
4s/D/E/.3p
1,$&
%p
--- stdout
X a
     2  b Y
^I$
D D E
X a
b Y
        
E D E
