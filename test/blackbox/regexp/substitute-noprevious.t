args: -s f
--- in/f
x
--- stdin
set nosaveregexp
s/x/y/
p
&
--- stdout
y
--- stderr
no previous regular expression
--- status
1
