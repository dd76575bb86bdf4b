# A stopped job gets no SIGWINCH: resized meanwhile, the editor finds the
# new size when its shell continues it.
skip-unless bash
size 40x8
sh seq 1 100 | sed 's/^/line /' > f
run bash --norc --noprofile -i
keys PS1='$ '<CR>
keys "$KOVRA" f<CR>
shows line 7
keys :stop<CR>
wait-bytes Stopped
resize 50x10
keys fg<CR>
screen
^line 1                                            |
line 2                                            |
line 3                                            |
line 4                                            |
line 5                                            |
line 6                                            |
line 7                                            |
line 8                                            |
line 9                                            |
...
mark
keys :q<CR>
wait-bytes $ 
keys exit<CR>
exit 0
