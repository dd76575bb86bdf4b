# UTF-8 text with one invalid byte is not valid UTF-8: it is guessed
# "latin1" and written back byte for byte, changed lines and all. Set to
# "utf-8", the invalid byte is a character of its own: "." takes it alone,
# and the file still gets it back unchanged.
args: -s f
env: LC_ALL=C.UTF-8
--- stdin
set encoding?
2s/a/A/
w
w! copy
set encoding=utf-8
1s/./[&]/g
3s/\(\S\+\) \(\S\+\)/\2 \1/
w! utf
--- stdout
encoding=latin1
--- in/f
cafÃ© été ok
plain a
é Ð¶
--- expect/f
cafÃ© été ok
plAin a
é Ð¶
--- expect/copy
cafÃ© été ok
plAin a
é Ð¶
--- expect/utf
[c][a][f][Ã©][ ][é][t][é][ ][o][k]
plAin a
Ð¶ é
