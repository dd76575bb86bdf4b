# The color command, one command after another: the bytes it makes the
# interface send (a font's strings go out when the font is drawn), the
# colours and attributes on the screen afterwards, the listing and the
# errors.
size 60x10
file f <<END
one
two
three
END
run kovra f
wait-bytes \x1b[?12;25h
keys :color<CR>
idle
screen
^one                                                         |
two                                                         |
three                                                       |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
no colors have been set                                     |
keys :color bold red<CR>
idle
screen
^one                                                         |
two                                                         |
three                                                       |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
must set normal colors first                                |
mark
keys :color normal white on blue<CR>
idle
wait-bytes \x1b[0;44m\x1b[37m
cell 0 0 7 4
cell 9 59 7 4
mark
keys :color u yellow<CR>
idle
keys :split<CR>
idle
wait-bytes \x1b[0;44m\x1b[1;33m\x1b[4m
screen
^one                                                         |
two                                                         |
three                                                       |
~                                                           |
...
one                                                         |
two                                                         |
three                                                       |
~                                                           |
...
cell 4 0 3 4
keys :q<CR>
keys :color standout red on white<CR>
idle
mark
keys vl
idle
wait-bytes \x1b[0;47m\x1b[31m
screen
o^ne                                                         |
two                                                         |
three                                                       |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
...
cell 0 0 1 7
cell 0 2 7 4
keys <Esc>
idle
keys :color b lightgreen<CR>
idle
keys :color s bright cyan<CR>
idle
mark
keys vl
idle
wait-bytes \x1b[0;44m\x1b[1;36m
cell 0 1 6 4
keys <Esc>
idle
keys :color<CR>
idle
screen
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
color normal white on blue                                  |
color bold lightgreen                                       |
color underlined yellow                                     |
color standout bright cyan                                  |
Hit <Enter> to continue^                                     |
keys <CR>:color purple<CR>
idle
screen
on^e                                                         |
two                                                         |
three                                                       |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
invalid color purple                                        |
keys :color normal red on yellow<CR>
idle
screen
on^e                                                         |
two                                                         |
three                                                       |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
background can't be bright                                  |
keys :color bold<CR>
idle
screen
on^e                                                         |
two                                                         |
three                                                       |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
missing foreground color                                    |
keys :color scrollbar red<CR>
idle
screen
on^e                                                         |
two                                                         |
three                                                       |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
no scrollbar color support                                  |
keys :q<CR>
exit 0
