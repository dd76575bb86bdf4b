# Lines of equal lengths keep both their offsets and their distances from
# the end of the buffer around a deleted or copied line of the same length:
# the update still scrolls at the edited row, not at the top of the window,
# so the rows above the edit are not rewritten (a deletion mid-screen cost
# 76 bytes here before, a copy 56).
size 40x12
sh seq 100 199 | sed 's/^/line /' > f
run kovra f
shows line 110
keys 6G
screen
...
...
...
...
...
^line 105                                |
...
...
...
...
...
...
mark
keys dd
screen
line 100                                |
line 101                                |
line 102                                |
line 103                                |
line 104                                |
^line 106                                |
line 107                                |
line 108                                |
line 109                                |
line 110                                |
line 111                                |
                         *              |
bytes <= 45
mark
keys yyp
screen
line 100                                |
line 101                                |
line 102                                |
line 103                                |
line 104                                |
line 106                                |
^line 106                                |
line 107                                |
line 108                                |
line 109                                |
line 110                                |
                         *              |
bytes <= 45
mark
keys kP
screen
line 100                                |
line 101                                |
line 102                                |
line 103                                |
line 104                                |
^line 106                                |
line 106                                |
line 106                                |
line 107                                |
line 108                                |
line 109                                |
                         *              |
bytes <= 45
keys :q!<CR>
exit 0
