# A resize repaints the window at the new size and says what the size is.
size 40x8
sh seq 1 100 | sed 's/^/line /' > f
run kovra f
shows line 7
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
10 rows, 50 columns                               |
keys :q<CR>
exit 0
