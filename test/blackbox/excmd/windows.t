# The script interface has one window: window lists it and switches to it by
# its number, by "++" and "--" (which wrap around to it) and by its buffer;
# a new window cannot be had, and the buffer made or loaded for it is gone
# again.
args: -s f
--- in/f
one
--- stdin
window
window 1
window ++
window --
window f
try new
try split g
try split !echo out
buffer
--- stdout
     1: f
1:     f (1)
