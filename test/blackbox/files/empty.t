# An empty buffer is saved in every write mode: over its own file, to a new
# file, forced over another file, appended to an existing and to a new file,
# and with binary and dos line ends.
args: -s empty
--- in/empty noeol
--- in/full
full
--- stdin
w
w new
w! full
w >> new
w >>newer
set readeol=binary
w
set readeol=dos
w! new
--- expect/empty noeol
--- expect/new noeol
--- expect/newer noeol
--- expect/full noeol
