# A breakpoint set with :break turns map tracing from "run" to "step" when
# its map is applied: the trace waits for a key there ("r" runs on). After
# :unbreak the map runs through.
size 60x8
file f <<END
one
two
three
four
END
run kovra f
wait-bytes \x1b[?12;25h
keys :set maptrace=run<CR>:map x dd<CR>:break x<CR>
idle
keys x
idle
screen
^one                                                         |
two                                                         |
three                                                       |
four                                                        |
~                                                           |
~                                                           |
~                                                           |
map:                                                 x      |
keys r
idle
screen
^two                                                         |
three                                                       |
four                                                        |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
...
keys :set maptrace?<CR>
idle
screen
three                                                       |
four                                                        |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
maptrace=run                                                |
Hit <Enter> to continue^                                     |
keys :set maptrace=run<CR>:unbreak x<CR>x
idle
screen
^three                                                       |
four                                                        |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
...
keys :set maptrace?<CR>
idle
screen
four                                                        |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
maptrace=run                                                |
Hit <Enter> to continue^                                     |
keys :q!<CR>
exit 0
