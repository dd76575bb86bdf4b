# "error" without text shows nothing but still fails.
args: -s
--- stdin
echo before
error
echo not reached
--- stdout
before
