# A digit after "put" names a numbered buffer; an empty one is refused and
# the script stops there
args: -s f
--- in/f
<<< five.txt
--- stdin
put 7
1p
--- stderr
cut buffer 7 empty
--- status
1
