# :split halves the window; the new window, on top, opens at the cursor's
# line and both show edits of the buffer they share; :q gives the rows back.
size 60x12
sh seq 1 100 | sed 's/^/f line /' > f
run kovra f
wait-bytes \x1b[?12;25h
keys 5j
idle
screen
f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
f line 5                                                    |
^f line 6                                                    |
f line 7                                                    |
f line 8                                                    |
f line 9                                                    |
f line 10                                                   |
f line 11                                                   |
read f, 100 lines, 992 chars                                |
keys :split<CR>
idle
screen
f line 4                                                    |
f line 5                                                    |
^f line 6                                                    |
f line 7                                                    |
f line 8                                                    |
...
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
f line 5                                                    |
f line 6                                                    |
...
keys x
idle
screen
f line 4                                                    |
f line 5                                                    |
^ line 6                                                     |
f line 7                                                    |
f line 8                                                    |
...
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
f line 5                                                    |
 line 6                                                     |
...
keys :q<CR>
screen
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
f line 5                                                    |
^ line 6                                                     |
f line 7                                                    |
f line 8                                                    |
f line 9                                                    |
f line 10                                                   |
f line 11                                                   |
f line 12                                                   |
...
keys :q!<CR>
exit 0
