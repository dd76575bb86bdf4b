# :open puts the full-screen window in open mode, which edits on the bottom
# row; :visual brings the whole window back, with the edit made meanwhile.
size 60x8
sh seq 1 100 | sed 's/^/f line /' > f
sh seq 1 100 | sed "s/^/g line /" > g
run kovra f
wait-bytes \x1b[?12;25h
keys 3j
idle
screen
f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
^f line 4                                                    |
f line 5                                                    |
f line 6                                                    |
f line 7                                                    |
read f, 100 lines, 992 chars                                |
keys :open<CR>
idle
screen
f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
f line 5                                                    |
f line 6                                                    |
f line 7                                                    |
^f line 4                                                    |
keys jx
idle
screen
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
f line 5                                                    |
f line 6                                                    |
f line 7                                                    |
f line 4                                                    |
^ line 5                                                     |
keys :visual<CR>
idle
screen
f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
^ line 5                                                     |
f line 6                                                    |
f line 7                                                    |
...
keys :w<CR>:open g<CR>
idle
screen
f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
 line 5                                                     |
f line 6                                                    |
f line 7                                                    |
^g line 1                                                    |
keys :q!<CR>
exit 0
