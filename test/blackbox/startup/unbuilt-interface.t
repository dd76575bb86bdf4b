# An interface that cannot start ends the program with status 0 after saying
# why; the -V after -G is never counted.
args: -G termcap -V file
--- stderr
the termcap interface is not available in this build
