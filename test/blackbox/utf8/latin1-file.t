# A Latin-1 file (the byte E9 alone) is "latin1" even where the codeset is
# UTF-8, and is handled as every buffer was before: one byte is one
# character, E9 has no case, \w takes ASCII only. Lines that are not
# changed are written back byte for byte.
args: -s l
env: LC_ALL=C.UTF-8
--- stdin
set encoding?
calc current("w")
1s/./X/g
2s/.*/\U&/
3s/\w\+/[&]/g
w
--- stdout
encoding=latin1
caf
--- in/l
café
été café
café Ã©tÃ©
keep éÃ©
--- expect/l
XXXX
éTé CAFé
[caf]é Ã©[t]Ã©
keep éÃ©
