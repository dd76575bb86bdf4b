# :window lists the windows, newest first, and gives the focus to the one
# its argument names: a number, "+" (the newer one, none after the newest),
# "++" (wrapping to the oldest), "-", "--" (wrapping to the newest), or a
# buffer's name (the next window showing it, wrapping). The windows are,
# from the top: 3 on g, 2 on g, 1 on f.
size 60x16
sh seq 1 100 | sed 's/^/f line /' > f
sh seq 1 100 | sed 's/^/g line /' > g
run kovra f
wait-bytes \x1b[?12;25h
keys :split g<CR>
idle
keys :split<CR>
idle
screen
^g line 1                                                    |
g line 2                                                    |
g line 3                                                    |
g line 4                                                    |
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
f line 5                                                    |
...
keys :window<CR>
idle
screen
g line 4                                                    |
     3: g                                                   |
     2: g                                                   |
     1: f                                                   |
Hit_<Enter>_to_continue^_____________________________________|uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu
g line 1                                                    |
g line 2                                                    |
g line 3                                                    |
g line 4                                                    |
...
f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
f line 5                                                    |
...
keys <CR>:window +<CR>
idle
screen
^g line 1                                                    |
g line 2                                                    |
g line 3                                                    |
g line 4                                                    |
no_such_window______________________________________________|uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu
g line 1                                                    |
g line 2                                                    |
g line 3                                                    |
g line 4                                                    |
...
f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
f line 5                                                    |
...
keys :window ++<CR>
idle
screen
g line 1                                                    |
g line 2                                                    |
g line 3                                                    |
g line 4                                                    |
...
g line 1                                                    |
g line 2                                                    |
g line 3                                                    |
g line 4                                                    |
...
^f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
f line 5                                                    |
...
keys :window +<CR>
idle
screen
g line 1                                                    |
g line 2                                                    |
g line 3                                                    |
g line 4                                                    |
...
^g line 1                                                    |
g line 2                                                    |
g line 3                                                    |
g line 4                                                    |
...
f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
f line 5                                                    |
...
keys :window -<CR>
idle
screen
g line 1                                                    |
g line 2                                                    |
g line 3                                                    |
g line 4                                                    |
...
g line 1                                                    |
g line 2                                                    |
g line 3                                                    |
g line 4                                                    |
...
^f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
f line 5                                                    |
...
keys :window 1<CR>
idle
screen
g line 1                                                    |
g line 2                                                    |
g line 3                                                    |
g line 4                                                    |
...
g line 1                                                    |
g line 2                                                    |
g line 3                                                    |
g line 4                                                    |
...
^f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
f line 5                                                    |
...
keys :window --<CR>
idle
screen
^g line 1                                                    |
g line 2                                                    |
g line 3                                                    |
g line 4                                                    |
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
f line 5                                                    |
...
keys :window g<CR>
idle
screen
g line 1                                                    |
g line 2                                                    |
g line 3                                                    |
g line 4                                                    |
...
^g line 1                                                    |
g line 2                                                    |
g line 3                                                    |
g line 4                                                    |
...
f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
f line 5                                                    |
...
keys :window g<CR>
idle
screen
^g line 1                                                    |
g line 2                                                    |
g line 3                                                    |
g line 4                                                    |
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
f line 5                                                    |
...
keys :window f<CR>
idle
screen
g line 1                                                    |
g line 2                                                    |
g line 3                                                    |
g line 4                                                    |
...
g line 1                                                    |
g line 2                                                    |
g line 3                                                    |
g line 4                                                    |
...
^f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
f line 5                                                    |
...
keys :window 9<CR>
idle
screen
g line 1                                                    |
g line 2                                                    |
g line 3                                                    |
g line 4                                                    |
...
g line 1                                                    |
g line 2                                                    |
g line 3                                                    |
g line 4                                                    |
...
^f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
f line 5                                                    |
no such window                                              |
keys :window nosuch<CR>
idle
screen
g line 1                                                    |
g line 2                                                    |
g line 3                                                    |
g line 4                                                    |
...
g line 1                                                    |
g line 2                                                    |
g line 3                                                    |
g line 4                                                    |
...
^f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
f line 5                                                    |
no buffer named nosuch                                      |
keys :qall!<CR>
exit 0
