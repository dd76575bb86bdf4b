# A whole buffer to another existing file needs "!"; a read-only buffer
# (here set with -R) cannot be saved over its own file without it, and
# with it the file is written.
args: -R -s f
--- in/f
text
--- in/other
other
--- stdin
try w other
then echo not refused
1s/text/new/
try w
then echo not refused
w!
w other
--- stderr
other exists
--- status
1
--- expect/f
new
--- expect/other
other
