args: -s f
--- in/f
a
--- stdin
%s/a/b/c
--- stderr
the c flag needs an interactive window
--- status
1
