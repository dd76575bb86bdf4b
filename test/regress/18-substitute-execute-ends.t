# A substitution with the x flag runs the replacement as commands; text
# those commands insert where the search goes on is not searched again. Here
# the replacement's "~" substitutes again on the line after the match, and
# the search used to go on in the text it had just inserted, for ever.
args: -s f
--- in/f
a
b
c
--- stdin
1,3s/x\?/ \n\e\~/x
w
--- expect/f
a
 
~b
 
 
~~c
