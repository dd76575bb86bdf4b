args: -s f
--- in/f
<<< five.txt
--- stdin
2d3
%p
--- stdout
one
five
