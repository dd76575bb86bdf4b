# The harness itself, on a peer: screens, the cursor, keys and a written file.
skip-unless vim
size 30x6
file a.txt <<END
hello world
second line
END
run vim -u NONE -N -i NONE a.txt
screen
^hello world                   |
second line                   |
~                             |
~                             |
~                             |
"a.txt" 2L, 24B               |
keys jx
screen
hello world                   |
^econd line                    |
...
~                             |
~                             |
...
keys :wq<CR>
exit 0
expect-file a.txt <<END
hello world
econd line
END
