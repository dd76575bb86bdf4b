# The buffers :split and :new open windows on: a file, a file at the line of
# a "+command", a command's output in a new unmodified buffer, and new
# untitled buffers (:new and :snew).
size 60x12
sh seq 1 100 | sed 's/^/f line /' > f
sh seq 1 100 | sed 's/^/g line /' > g
run kovra f
screen
^f line 1                                                    |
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
read f, 100 lines, 992 chars                                |
keys :split g<CR>
idle
screen
^g line 1                                                    |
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
keys :q<CR>
idle
keys :split +10 g<CR>
idle
screen
g line 8                                                    |
g line 9                                                    |
^g line 10                                                   |
g line 11                                                   |
g line 12                                                   |
...
f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
f line 5                                                    |
...
keys :q<CR>
idle
keys :split !seq 3<CR>
idle
screen
^1                                                           |
2                                                           |
3                                                           |
~                                                           |
~                                                           |
...
f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
f line 5                                                    |
...
keys :q<CR>
idle
keys :new<CR>
idle
screen
^                                                            |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
...
f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
f line 5                                                    |
...
keys :snew<CR>
idle
screen
^                                                            |
~                                                           |
~                                                           |
...
                                                            |
~                                                           |
~                                                           |
...
f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
...
keys :buffer<CR>
idle
screen
5:     Kovra untitled #1 (5)                                |
6:     Kovra untitled #2 (6)                                |
1:     f (1)                                                |
Hit_<Enter>_to_continue^_____________________________________|uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu
                                                            |
~                                                           |
~                                                           |
...
f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
...
keys <CR>:qall<CR>
exit 0
