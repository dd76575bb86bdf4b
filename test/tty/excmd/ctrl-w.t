# ^W s and ^W n open windows through :split and :snew; ^W c closes one
# through :close, ^W o all but the current one through :only.
size 60x12
sh seq 1 100 | sed 's/^/f line /' > f
run kovra f
wait-bytes \x1b[?12;25h
keys 2j<C-w>s
idle
screen
f line 1                                                    |
f line 2                                                    |
^f line 3                                                    |
f line 4                                                    |
f line 5                                                    |
...
f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
f line 5                                                    |
...
keys <C-w>n
idle
screen
^                                                            |
~                                                           |
~                                                           |
...
f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
...
f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
...
keys <C-w>c
idle
screen
f line 1                                                    |
f line 2                                                    |
^f line 3                                                    |
...
f line 1                                                    |
f line 2                                                    |
f line 3                                                    |
f line 4                                                    |
f line 5                                                    |
f line 6                                                    |
f line 7                                                    |
...
keys <C-w>o
idle
screen
f line 1                                                    |
f line 2                                                    |
^f line 3                                                    |
f line 4                                                    |
f line 5                                                    |
f line 6                                                    |
f line 7                                                    |
f line 8                                                    |
f line 9                                                    |
f line 10                                                   |
f line 11                                                   |
...
keys :q<CR>
exit 0
