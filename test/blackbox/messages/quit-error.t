# The quit interface writes the -c command's error on standard error.
args: -G quit -c bogus f
--- in/f
x
--- stderr
bad command name bogus
--- status
1
