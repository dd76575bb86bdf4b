args: -s f
--- in/f
3d
keep
drop
--- stdin
1s/.*/&/x
%p
--- stdout
3d
keep
