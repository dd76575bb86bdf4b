# "previous" is "N"; "ex" is "edit"; "chdir" is "cd".
args: -s f g
--- in/f
one
two
three
four
--- in/g
gee
gee
--- in/sub/s
sub file
--- stdin
n
previous
args
ex g
.p
chdir sub
ex s
.p
--- stdout
[f] g
gee
sub file
