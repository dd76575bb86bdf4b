args: -s f
--- in/f
one
two
three
two again
--- stdin
/two/p
/two/p
/two/p
?thr?p
set nowrapscan
/nothing/p
--- stdout
two
two again
two
three
--- stderr
no match below
--- status
1
