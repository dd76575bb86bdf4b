# readeol=dos: CR LF pairs become newlines and come back as pairs; a lone
# CR stays. writeeol converts a copy to Unix and to Mac line ends.
args: -s d.txt
--- in/d.txt
one
two
lonecr
--- stdin
set readeol=dos
e!
1p
w
set writeeol=unix
w! unix.txt
set writeeol=mac
w! mac.txt
--- stdout
one
--- expect/d.txt
one
two
lonecr
--- expect/unix.txt
one
two
lonecr
--- expect/mac.txt noeol
onetwolonecr
