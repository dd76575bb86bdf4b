# An exit code set explicitly before a start-up error is the one the
# program ends with.
args: -G quit -c 1p f
--- home/.kovra/kovra.ini
set exitcode=3
bogus
--- in/f
text
--- stdout
text
--- stderr
bad command name bogus
--- status
3
