args: -s f
--- in/f
a
--- stdin
s/\(a\)/\2/
--- stderr
too few \(\)s to use \2
--- status
1
