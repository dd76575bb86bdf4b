# mkexrc writes the maps and the colours to ".kovrarc"; a fresh kovra that
# reads it at start-up (from the home directory here) has them again, but
# not the abbreviations, which are not saved; the colours are set only
# under the interface that saved them.
size 60x6
sh mkdir -p home && seq 1 5 > home/f
run sh -c 'cd home && exec "$KOVRA" f'
wait-bytes \x1b[?12;25h
keys :map x dd<CR>:map! qq hello<CR>:ab teh the<CR>:color normal white on blue<CR>
idle
cell 0 0 7 4
keys :mkexrc<CR>:q<CR>
exit 0
expect-file home/.kovrarc <<END
map x dd
map! qq hello
if gui=="termcap"
then color normal white on blue
END
run sh -c 'cd home && exec "$KOVRA" f'
wait-bytes \x1b[?12;25h
cell 0 0 7 4
keys xAqq teh <Esc>
idle
screen
2hello teh^                                                  |
3                                                           |
4                                                           |
5                                                           |
~                                                           |
...
keys :q!<CR>
exit 0
run sh -c 'cd home && exec "$KOVRA" -G open f'
screen
reading f                                                   |
read f, 5 lines, 10 chars                                   |
^1                                                           |
                                                            |
                                                            |
...
keys :q<CR>
exit 0
