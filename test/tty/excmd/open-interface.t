# The open interface cannot show a full screen: :visual warns and goes on in
# open mode.
size 60x8
sh seq 1 100 | sed 's/^/f line /' > f
run kovra -G open f
screen
reading f                                                   |
read f, 100 lines, 992 chars                                |
^f line 1                                                    |
                                                            |
                                                            |
                                                            |
                                                            |
...
keys :visual
idle
keys <CR>
idle
screen
reading f                                                   |
read f, 100 lines, 992 chars                                |
f line 1                                                    |
...
using open mode                                             |
^f line 1                                                    |
                                                            |
...
keys j
idle
screen
reading f                                                   |
read f, 100 lines, 992 chars                                |
f line 1                                                    |
...
using open mode                                             |
f line 1                                                    |
^f line 2                                                    |
...
keys :q<CR>
exit 0
