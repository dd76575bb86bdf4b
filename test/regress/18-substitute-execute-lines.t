# With the x flag the lines of the range are chosen first, as with global:
# lines the commands insert are never searched. Here each match's "~" adds
# a line after the next one, which the search used to go on into for ever.
args: -s f
--- in/f
a
b
c
--- stdin
%substitute/$/ \n\e\~/x
w
--- expect/f
a
b 
~ 
~
c 
~
