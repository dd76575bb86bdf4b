# The default readeol=text converts nothing: a CR LF file keeps its CRs
# byte for byte, and a file without a final newline gains one when it is
# written back whole (partiallastline is then cleared).
args: -s d.txt noeol.txt
--- in/d.txt
one
two
--- in/noeol.txt noeol
first
last
--- stdin
set readeol?
w
n
set partiallastline?
w
set partiallastline?
--- stdout
readeol=text
partiallastline
nopartiallastline
--- expect/d.txt
one
two
--- expect/noeol.txt
first
last
