# "q" refuses a modified buffer; "q!" discards it.
args: -s f
--- in/f
one
two
three
four
--- stdin
1d
q
--- stderr
f modified, not saved
--- status
1
