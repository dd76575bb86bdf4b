# A resize at the more prompt keeps the output in view: as much of its end
# as the new window holds, the size message after it and the prompt below
# (vim keeps its output and prompt too); the key that takes the prompt away
# shows the text at the new size. A command line being typed keeps the
# screen above it the same way.
size 40x8
sh seq 1 30 | sed 's/^/line /' > f
run kovra f
shows line 7
keys :set all<CR>
shows Hit <Enter> to continue
resize 45x12
screen
nowarningbells                               |
window=12                                    |
wrap                                         |
wrapmargin=0                                 |
wrapscan                                     |
nowriteany                                   |
writeeol=same                                |
12 rows, 45 columns                          |
Hit <Enter> to continue^                      |
                                             |
                                             |
                                             |
resize 30x6
screen
wrapscan                      |
nowriteany                    |
writeeol=same                 |
12 rows, 45 columns           |
6 rows, 30 columns            |
Hit <Enter> to continue^       |
keys x
screen
^line 1                        |
line 2                        |
line 3                        |
line 4                        |
line 5                        |
                              |
keys :set
shows :set
resize 40x8
screen
line 1                                  |
line 2                                  |
line 3                                  |
line 4                                  |
line 5                                  |
8 rows, 40 columns                      |
:set^                                    |
                                        |
keys <Esc>
screen
^line 1                                  |
line 2                                  |
line 3                                  |
line 4                                  |
line 5                                  |
line 6                                  |
line 7                                  |
                                        |
keys :q<CR>
exit 0
