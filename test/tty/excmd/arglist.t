# :sall opens a window for every file of the argument list that none shows;
# :snext opens one on the next file, :sNext on the one before the current,
# :srewind on the first and :slast on the last.
size 60x24
sh seq 1 100 | sed 's/^/f line /' > f
sh seq 1 100 | sed 's/^/g line /' > g
sh seq 1 100 | sed 's/^/h line /' > h
run kovra f g h
wait-bytes \x1b[?12;25h
keys :sall<CR>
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
keys :qall!<CR>
exit 0
