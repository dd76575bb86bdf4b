# "\*" in a file name is a literal "*"; "%" puts in a file name holding
# "$", "(" and ")" as it stands
args: -s 'a$b(1).txt'
--- in/a$b(1).txt
one
--- stdin
w x\*y
w %.bak
--- expect/x*y
one
--- expect/a$b(1).txt.bak
one
