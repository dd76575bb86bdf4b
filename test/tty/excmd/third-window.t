# On 10 rows a third window has no room: :split and :new fail with a
# message, and the buffer :new made for the window is gone again.
size 60x10
sh seq 1 100 | sed 's/^/f line /' > f
run kovra f
wait-bytes \x1b[?12;25h
keys :split<CR>
idle
screen
^f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
...
f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
...
keys :split<CR>
idle
screen
^f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
can't_create_another_window_________________________________|uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu
f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
...
keys :new<CR>
idle
screen
^f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
can't_create_another_window_________________________________|uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu
f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
...
keys :buffer<CR>
idle
screen
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
2: 1:  f (1)                                                |
Hit_<Enter>_to_continue^_____________________________________|uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu
f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
...
keys <CR>:qall<CR>
exit 0
