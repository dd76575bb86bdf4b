# A single window follows the terminal's size; a size below 30 columns is
# not taken, and going back repaints what the terminal cut.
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
resize 50x10
screen
^line 1                                            |
line 2                                            |
line 3                                            |
line 4                                            |
line 5                                            |
line 6                                            |
line 7                                            |
line 8                                            |
line 9                                            |
...
resize 20x10
resize 50x10
screen
^line 1                                            |
line 2                                            |
line 3                                            |
line 4                                            |
line 5                                            |
line 6                                            |
line 7                                            |
line 8                                            |
line 9                                            |
...
keys :q<CR>
exit 0
