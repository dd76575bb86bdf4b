# Messages of the start-up go to the editor's own screen: the shell's screen
# looks after the editor as it did before it, and the editor's text is gone.
size 40x8
sh seq 1 30 | sed 's/^/line /' > f
run sh -c 'printf "1\n2\n3\n4\n"; "$KOVRA" f; echo status=$?'
shows line 1
keys :q<CR>
exit 0
screen
3                                       |
4                                       |
                                        |
                                        |
                                        |
                                        |
status=0                                |
^                                        |
