args: -s f
--- in/f
alpha
beta
gamma
beta two
delta
--- stdin
/beta/+1p
//p
?alpha?,/gamma/p
?beta?-p
set nowrapscan
?delta?p
--- stdout
gamma
beta two
alpha
beta
gamma
alpha
--- stderr
no match above
--- status
1
