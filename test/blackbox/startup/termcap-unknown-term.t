# A terminal interface that cannot start ends the program before any file
# is loaded: termcap chosen by name with an unknown terminal type is fatal,
# and the -V after -G is never counted.
args: -G termcap -V file
env: TERM=nosuch
--- in/file
text
--- stderr
TERM=nosuch unknown
--- status
1
