# A double quote and one letter names that cut buffer only when it exists;
# otherwise it is the initial of a buffer name, as with more letters.
args: -s a.txt
--- in/a.txt
A
--- in/main.c
M
--- stdin
e main.c
e a.txt
buffer "m
%p
1y m
e a.txt
buffer "m
%p
--- stdout
M
M
--- stderr
--- status
0
