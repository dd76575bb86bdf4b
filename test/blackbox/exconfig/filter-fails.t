# A failing filter leaves the text alone and is reported.
args: -s f
--- in/f
one
two
three
four
--- stdin
try 1,2!false
%p
1,2!false
--- stdout
one
two
three
four
--- stderr
false failed
--- status
1
