# Scroll commands typed in one burst (a paste, keys typed ahead) move the
# window as each one says, and only the screen after the last goes out: a
# drawing of the window for each would write tens of kilobytes here, a
# whole window takes about 200 bytes. H, L and M after them find their
# rows in that window, not in the one last drawn.
size 40x8
sh seq 1 30000 | sed 's/^/line /' > f
run kovra f
shows line 7
mark
burst 1000 <C-f>
screen
^line 6001                               |
line 6002                               |
line 6003                               |
line 6004                               |
line 6005                               |
line 6006                               |
line 6007                               |
...
bytes <= 800
mark
burst 500 <C-b>
screen
line 3001                               |
line 3002                               |
line 3003                               |
line 3004                               |
line 3005                               |
line 3006                               |
^line 3007                               |
...
bytes <= 800
mark
burst 1000 <C-d>
screen
line 15001                              |
line 15002                              |
line 15003                              |
line 15004                              |
line 15005                              |
line 15006                              |
^line 15007                              |
...
bytes <= 800
mark
burst 500 <C-u>
screen
line 9001                               |
line 9002                               |
line 9003                               |
line 9004                               |
line 9005                               |
line 9006                               |
^line 9007                               |
...
bytes <= 800
mark
burst 1000 <C-e>
screen
^line 10001                              |
line 10002                              |
line 10003                              |
line 10004                              |
line 10005                              |
line 10006                              |
line 10007                              |
...
bytes <= 800
mark
burst 500 <C-y>
screen
line 9501                               |
line 9502                               |
line 9503                               |
line 9504                               |
line 9505                               |
line 9506                               |
^line 9507                               |
...
bytes <= 800
burst 1 <C-f>L
screen
line 9507                               |
line 9508                               |
line 9509                               |
line 9510                               |
line 9511                               |
line 9512                               |
^line 9513                               |
                                        |
burst 1 <C-b>M
screen
line 9501                               |
line 9502                               |
line 9503                               |
^line 9504                               |
line 9505                               |
line 9506                               |
line 9507                               |
                                        |
burst 1 <C-e><C-e>H
screen
^line 9503                               |
line 9504                               |
line 9505                               |
line 9506                               |
line 9507                               |
line 9508                               |
line 9509                               |
                                        |
keys :q<CR>
exit 0
