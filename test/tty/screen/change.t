# A change mid-screen rewrites only that line: x deletes the character
# under the cursor, and the recorder sees only the changed row's bytes.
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
keys 4G
screen
line 1                                  |
line 2                                  |
line 3                                  |
^line 4                                  |
line 5                                  |
line 6                                  |
line 7                                  |
...
mark
keys x
screen
line 1                                  |
line 2                                  |
line 3                                  |
^ine 4                                   |
line 5                                  |
line 6                                  |
line 7                                  |
...
lacks-bytes line 3
lacks-bytes line 5
keys :q!<CR>
exit 0
