args: -s f
--- in/f
abc

xx
--- stdin
set report=1
%s/x*/-/gp
--- stdout
-a-b-c-
-
-
