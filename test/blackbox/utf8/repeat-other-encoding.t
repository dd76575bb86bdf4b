# The remembered substitution is made again for a buffer of the other
# encoding: "." is one character in the UTF-8 file and one byte in the
# Latin-1 one.
args: -s u
env: LC_ALL=C
--- in/u
Ã©a
--- stdin
s/./X/
w
e l
&
w
--- expect/u
Xa
--- in/l
Ã©aé
--- expect/l
X©aé
