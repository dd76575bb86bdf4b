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
expect-file f <<END
typedmore
line 1
line 2
line 3
line 4
line 5
line 6
line 7
line 8
line 9
line 10
line 11
line 12
line 13
line 14
line 15
line 16
line 17
line 18
line 19
line 20
line 21
line 22
line 23
line 24
line 25
line 26
line 27
line 28
line 29
line 30
END
keys :set all<CR>
shows Hit <Enter> to continue
resize 45x12
shows Hit <Enter> to continue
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
