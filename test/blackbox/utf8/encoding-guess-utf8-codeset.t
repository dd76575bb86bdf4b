# Where the user's codeset is UTF-8, plain ASCII and new files are "utf-8"
# too; a Latin-1 byte is still "latin1". The after-reading script may set
# the encoding otherwise: it runs after the guess.
args: -G quit -c "source script" a
env: LC_ALL=C.UTF-8
skip-unless: locale -a | grep -qi '^c\.utf-\?8$'
--- in/a
plain
--- in/b
also plain
--- in/script
set encoding?
e new
set encoding?
e l
set encoding?
e b
set encoding?
--- home/.kovra/kovra.arf
if filename == "b"
then set encoding=latin1
--- stdout
encoding=utf-8
encoding=utf-8
encoding=latin1
encoding=latin1
new [NEW FILE]
read l, 1 lines, 5 chars
read b, 1 lines, 11 chars
--- in/l
café
