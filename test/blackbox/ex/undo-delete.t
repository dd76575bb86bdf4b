args: -s f
--- in/f
<<< five.txt
--- stdin
2d
undo
%p
--- stdout
<<< five.txt
