args: -s f
--- in/f
a
--- stdin
s/\(\(\(\(\(\(\(\(\(\(a\)\)\)\)\)\)\)\)\)\)/b/
--- stderr
too many \(s
--- status
1
