# :snext opens a window on the next file of the argument list, :sNext on
# the one before the current, :srewind on the first and :slast on the last;
# past the end there are no more files.
size 60x24
sh seq 1 100 | sed 's/^/f line /' > f
sh seq 1 100 | sed 's/^/g line /' > g
sh seq 1 100 | sed 's/^/h line /' > h
run kovra f g h
wait-bytes \x1b[?12;25h
keys :snext<CR>
idle
screen
^g line 1                                                    |
g line 2                                                    |
g line 3                                                    |
g line 4                                                    |
g line 5                                                    |
g line 6                                                    |
g line 7                                                    |
g line 8                                                    |
g line 9                                                    |
g line 10                                                   |
g line 11                                                   |
...
f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
f line 5                                                    |
f line 6                                                    |
f line 7                                                    |
f line 8                                                    |
f line 9                                                    |
f line 10                                                   |
f line 11                                                   |
...
keys :slast<CR>
idle
screen
^h line 1                                                    |
h line 2                                                    |
h line 3                                                    |
h line 4                                                    |
h line 5                                                    |
h line 6                                                    |
h line 7                                                    |
...
g line 1                                                    |
g line 2                                                    |
g line 3                                                    |
g line 4                                                    |
g line 5                                                    |
g line 6                                                    |
g line 7                                                    |
...
f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
f line 5                                                    |
f line 6                                                    |
f line 7                                                    |
...
keys :snext<CR>
idle
screen
^h line 1                                                    |
h line 2                                                    |
h line 3                                                    |
h line 4                                                    |
h line 5                                                    |
h line 6                                                    |
h line 7                                                    |
no_more_files_______________________________________________|uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu
g line 1                                                    |
g line 2                                                    |
g line 3                                                    |
g line 4                                                    |
g line 5                                                    |
g line 6                                                    |
g line 7                                                    |
...
f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
f line 5                                                    |
f line 6                                                    |
f line 7                                                    |
...
keys :sNext<CR>
idle
screen
^g line 1                                                    |
g line 2                                                    |
g line 3                                                    |
g line 4                                                    |
g line 5                                                    |
...
h line 1                                                    |
h line 2                                                    |
h line 3                                                    |
h line 4                                                    |
h line 5                                                    |
...
g line 1                                                    |
g line 2                                                    |
g line 3                                                    |
g line 4                                                    |
g line 5                                                    |
...
f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
f line 5                                                    |
...
keys :srewind<CR>
idle
screen
^f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
...
g line 1                                                    |
g line 2                                                    |
g line 3                                                    |
g line 4                                                    |
...
h line 1                                                    |
h line 2                                                    |
h line 3                                                    |
h line 4                                                    |
...
g line 1                                                    |
g line 2                                                    |
g line 3                                                    |
g line 4                                                    |
...
f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
...
keys :qall!<CR>
exit 0
