# "cd" refuses while a file is modified.
args: -s f
--- in/f
one
two
three
four
--- stdin
1d
cd /
--- stderr
f modified, not saved
--- status
1
