# Maps of the interface's keys by their labels: #1 and #10 are the function
# keys F1 and F10, <Up> the cursor key, whose map from the interface the
# user's map replaces; the listing shows the labels.
size 60x20
file f <<END
one
two
three
four
END
run kovra f
wait-bytes \x1b[?12;25h
keys :map #1 :s/^/F1 /<C-v><CR><CR>
idle
keys :map #10 :s/$/ F10/<C-v><CR><CR>
idle
keys :map <lt>Up> dd<CR>
idle
keys <F1>
idle
screen
^F1 one                                                      |
two                                                         |
three                                                       |
four                                                        |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
...
keys j<F10>
idle
screen
F1 one                                                      |
two^ F10                                                     |
three                                                       |
four                                                        |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
...
keys <Up>
idle
screen
F1 one                                                      |
^three                                                       |
four                                                        |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
...
keys :map<CR>
idle
screen
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
<Up>      \^[OA      dd                                      |
<Down>    \^[OB      j                                       |
<Left>    \^[OD      h                                       |
<Right>   \^[OC      l                                       |
<PgUp>    \^[[5~     \^B                                      |
<PgDn>    \^[[6~     \^F                                      |
<Home>    \^[OH      \^                                       |
<End>     \^[OF      $                                       |
<Insert>  \^[[2~     i                                       |
<Delete>  \^[[3~     x                                       |
<CLeft>   \^[[1;2D   B                                       |
<CRight>  \^[[1;2C   W                                       |
#1        \^[OP      :s/\^/F1 /\^M                             |
#10       \^[[21~    :s/$/ F10/\^M                            |
Hit <Enter> to continue^                                     |
keys <CR>:q!<CR>
exit 0
