# A screen too low for two windows squeezes the one with the focus; when the
# screen grows again, that window gets its rows back.
size 40x12
sh seq 1 100 | sed 's/^/f line /' > f
sh seq 1 100 | sed 's/^/g line /' > g
run kovra -a f g
shows g line 5
resize 40x5
shows f line 3
resize 40x12
screen
^g line 1                                |
g line 2                                |
g line 3                                |
________________________________________|uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu
f line 1                                |
f line 2                                |
f line 3                                |
f line 4                                |
f line 5                                |
f line 6                                |
f line 7                                |
...
keys :qa<CR>
exit 0
