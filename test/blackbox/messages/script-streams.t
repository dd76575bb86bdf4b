# In a script, printed lines go to standard output, reports ("wrote ...")
# are not printed, and the error that stops the script goes to standard
# error at once, ending in a newline alone; the status is then 1.
args: -s f
--- in/f
x
--- stdin
1p
w
bogus
echo not reached
--- stdout
x
--- stderr
bad command name bogus
--- status
1
