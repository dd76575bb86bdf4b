# Line-oriented output of a UTF-8 buffer (:p, :l, :nu): characters as
# themselves in their cells, an invalid byte and a C1 control as stand-ins,
# controls with a caret; nothing goes to the terminal raw.
size 40x8
sh printf 'bad \351 byte \302\205 c1 caf\303\251 \344\270\255\t\001\n' >f
run kovra f
keys :set enc=utf-8<CR>
mark
keys :p<CR>
keys :l<CR>
keys :nu<CR>
screen
~                                       |
~                                       |
bad <e9> byte <U+0085> c1 café 中       |
\^A                                      |
bad <e9> byte <U+0085> c1 café 中\^I\^A$  |
     1  bad <e9> byte <U+0085> c1 café  |
中       \^A                             |
Hit <Enter> to continue^                 |
no-raw
keys <CR>:q<CR>
exit 0
