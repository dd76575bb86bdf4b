# The open interface edits one line at a time on the terminal: moves show
# the new line below, a change rewrites only what changed, and ex commands
# run from its ":" line.
size 40x8
sh seq 1 5 | sed 's/^/line /' > f
run kovra -G open f
screen
reading f                               |
read f, 5 lines, 35 chars               |
^line 1                                  |
                                        |
                                        |
                                        |
                                        |
                                        |
keys j
screen
reading f                               |
read f, 5 lines, 35 chars               |
line 1                                  |
^line 2                                  |
                                        |
                                        |
                                        |
                                        |
mark
keys x
screen
reading f                               |
read f, 5 lines, 35 chars               |
line 1                                  |
^ine 2                                   |
                                        |
                                        |
                                        |
                                        |
lacks-bytes line 1
no-raw
keys :w! out<CR>
expect-file out <<END
line 1
ine 2
line 3
line 4
line 5
END
keys :q!<CR>
exit 0
