# :all runs its commands in every buffer, each time at the buffer's start;
# the cursor comes back to where it was.
size 60x12
sh seq 1 100 | sed 's/^/f line /' > f
sh seq 1 100 | sed 's/^/g line /' > g
run kovra -a f g
wait-bytes \x1b[?12;25h
keys 3j
idle
screen
g line 1                                                    |
g line 2                                                    |
g line 3                                                    |
^g line 4                                                    |
g line 5                                                    |
...
f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
f line 5                                                    |
6 rows, 60 columns                                          |
keys :all s/line/LINE/<CR>
idle
screen
g LINE 1                                                    |
g line 2                                                    |
g line 3                                                    |
^g line 4                                                    |
g line 5                                                    |
...
f LINE 1                                                    |
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
f line 5                                                    |
6 rows, 60 columns                           *              |
keys :all<CR>
idle
screen
g LINE 1                                                    |
g line 2                                                    |
g line 3                                                    |
^g line 4                                                    |
g line 5                                                    |
missing_rhs__________________________________*______________|uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu
f LINE 1                                                    |
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
f line 5                                                    |
6 rows, 60 columns                           *              |
keys :qall!<CR>
exit 0
