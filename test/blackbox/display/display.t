# The display command lists the modes with a star at the window's, switches
# by an abbreviation (keeping the whole text as the display option) and
# refuses a name no mode has; normal goes back to the standard mode.
args: -s f
--- in/f
one
--- stdin
display
display n extra
calc display
normal
calc display
display x
calc "not reached"
--- stdout
  *normal Standard vi
n extra
normal
--- stderr
bad display mode x
--- status
1
