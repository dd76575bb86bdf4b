# ":!cmd" shows the command's output on the terminal's own screen, and the
# editor's screen comes back whole after a key.
size 40x8
sh seq 1 100 | sed 's/^/line /' > f
run kovra f
screen
^line 1                                  |
...
...
...
...
...
...
...
keys :!echo from the shell<CR>
shows from the shell
keys <CR>
screen
line 1                                  |
^line 2                                  |
line 3                                  |
line 4                                  |
line 5                                  |
line 6                                  |
line 7                                  |
...
keys :q<CR>
exit 0
