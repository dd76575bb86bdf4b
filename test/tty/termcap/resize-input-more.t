# A resize in input mode redraws the window at the new size with its
# message, and typing goes on where it was; at the more prompt the prompt
# stays, and the key that takes it away shows the text at the new size.
size 40x8
sh seq 1 30 | sed 's/^/line /' > f
run kovra f
shows line 7
keys Otyped
shows typed
resize 50x10
screen
typed^                                             |
line 1                                            |
line 2                                            |
line 3                                            |
line 4                                            |
line 5                                            |
line 6                                            |
line 7                                            |
line 8                                            |
10 rows, 50 columns                *              |
keys more<Esc>:w<CR>
shows wrote f, 31 lines, 241 chars
sh test "$(head -n 1 f)" = typedmore && test "$(sed -n '$p' f)" = 'line 30'
keys :set all<CR>
shows Hit <Enter> to continue
resize 45x12
shows 12 rows, 45 columns
keys x
screen
typedmor^e                                    |
line 1                                       |
line 2                                       |
line 3                                       |
line 4                                       |
line 5                                       |
line 6                                       |
line 7                                       |
line 8                                       |
line 9                                       |
line 10                                      |
                                             |
keys :q<CR>
exit 0
