# Windows from -a share the screen, the newest on top; the upper one ends in
# an underlined separator. ^W+ grows the window with the focus, which says
# its new size on its separator; ^Ww moves the focus down.
size 40x12
sh seq 1 100 | sed 's/^/f line /' > f
sh seq 1 100 | sed 's/^/g line /' > g
run kovra -a f g
screen
^g line 1                                |
g line 2                                |
g line 3                                |
g line 4                                |
g line 5                                |
________________________________________|uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu
f line 1                                |
f line 2                                |
f line 3                                |
f line 4                                |
f line 5                                |
...
keys <C-w>+
screen
^g line 1                                |
g line 2                                |
g line 3                                |
g line 4                                |
g line 5                                |
g line 6                                |
7_rows,_40_columns______________________|uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu
f line 1                                |
f line 2                                |
f line 3                                |
f line 4                                |
...
keys <C-w>w
screen
g line 1                                |
g line 2                                |
g line 3                                |
g line 4                                |
g line 5                                |
g line 6                                |
7_rows,_40_columns______________________|uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu
^f line 1                                |
f line 2                                |
f line 3                                |
f line 4                                |
...
keys :q<CR>
screen
^g line 1                                |
g line 2                                |
g line 3                                |
g line 4                                |
g line 5                                |
g line 6                                |
g line 7                                |
g line 8                                |
g line 9                                |
g line 10                               |
g line 11                               |
...
keys :q<CR>
exit 0
