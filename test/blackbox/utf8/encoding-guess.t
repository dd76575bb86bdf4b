# The encoding each file is guessed to have when it is loaded, with the
# codeset of a C locale: UTF-8 text holding a multi-byte sequence is
# "utf-8"; a Latin-1 byte alone, one invalid byte among UTF-8, plain ASCII
# and a new file are "latin1". Setting it takes the short name and "utf8".
args: -s u
env: LC_ALL=C
--- in/u
caf√©
--- in/l
cafÈ
--- in/a
plain
--- in/bad
caf√© È ok
--- stdin
set encoding?
e l
set encoding?
e a
set encoding?
e bad
set encoding?
e new
set encoding?
e u
set enc=latin1
set enc?
set enc=utf8
set enc?
set enc=ascii
--- stdout
encoding=utf-8
encoding=latin1
encoding=latin1
encoding=latin1
encoding=latin1
encoding=latin1
encoding=utf-8
--- stderr
encoding must be one of {utf-8 latin1}
--- status
1
