args: -s f
--- in/f
one two
one two
one two
--- stdin
1s/one/1/
2&
3s/two/X/
1,2~
%p
--- stdout
1 X
1 X
one X
