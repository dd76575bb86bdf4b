# :shell runs the shell option's program on the terminal; when it ends the
# screen comes back after a key.
size 60x8
env SHELL=/bin/sh
env PS1=sh>
sh seq 1 100 | sed 's/^/f line /' > f
run kovra f
wait-bytes \x1b[?12;25h
keys :shell<CR>
screen
...
                                                            |
                                                            |
                                                            |
                                                            |
                                                            |
                                                            |
sh>^                                                         |
keys echo in the shell<CR>
shows in the shell
keys exit<CR>
screen
                                                            |
                                                            |
                                                            |
                                                            |
sh>echo in the shell                                        |
in the shell                                                |
sh>exit                                                     |
Hit <Enter> to continue^                                     |
keys <CR>
screen
^f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
f line 5                                                    |
f line 6                                                    |
f line 7                                                    |
...
keys :q<CR>
exit 0
