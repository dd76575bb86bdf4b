# An error in the initialisation script is shown at once on standard error
# and makes the exit status 1; start-up goes on and the -c command runs.
args: -G quit -c 1p f
--- home/.kovra/kovra.ini
echo from kovra.ini
bogus
--- in/f
text
--- stdout
from kovra.ini
text
--- stderr
bad command name bogus
--- status
1
