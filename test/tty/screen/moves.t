# Moves: j walks down the screen; ^F pages forward (the terminal deletes
# rows instead of the editor rewriting them); ^E scrolls one line.
size 40x8
sh seq 1 100 | sed 's/^/line /' > f
run kovra f
screen
^line 1                                  |
line 2                                  |
line 3                                  |
line 4                                  |
line 5                                  |
line 6                                  |
line 7                                  |
...
keys jj
screen
line 1                                  |
line 2                                  |
^line 3                                  |
line 4                                  |
line 5                                  |
line 6                                  |
line 7                                  |
...
mark
keys <C-f>
shows line 12
has-bytes \x1b[
lacks-bytes line 3
keys 20G
screen
line 14                                 |
line 15                                 |
line 16                                 |
line 17                                 |
line 18                                 |
line 19                                 |
^line 20                                 |
...
mark
keys <C-e>
screen
line 15                                 |
line 16                                 |
line 17                                 |
line 18                                 |
line 19                                 |
^line 20                                 |
line 21                                 |
...
lacks-bytes line 16
keys :q<CR>
exit 0
