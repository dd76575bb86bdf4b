args: -s f
--- in/f
x
y
--- stdin
set nowrapscan
?y?p
--- stderr
no match above
--- status
1
