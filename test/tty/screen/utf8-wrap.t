# A line of CJK characters longer than the window: with wrap the one that
# would begin in the last column begins the next row after a ">", with
# nowrap a ">" stands in the last column for it (as vim shows them:
# utf8-wrap-vim.t). An invalid byte and a C1 control show
# as stand-ins, with number, list and the ruler; the file (guessed
# "latin1" for its invalid byte, then taken as UTF-8) is written back byte
# for byte.
size 30x8
sh printf 'abc\344\270\200\344\270\201\344\270\202\344\270\203\344\270\204\344\270\205\344\270\206\344\270\207\344\270\210\344\270\211\344\270\212\344\270\213\344\270\214\344\270\215end\nbad \351 byte \302\205 c1\n' >f; cp f f.orig
run kovra f
screen
^abcä¸.ä¸.ä¸.ä¸.ä¸.ä¸.ä¸.ä¸.ä¸.|
ä¸.ä¸.ä¸.ä¸.ä¸.end            |
bad é byte Â. c1              |
~                             |
~                             |
~                             |
~                             |
read f, 2 lines  66 chars     |
keys :set enc=utf-8<CR><C-l>
screen
^abc一丁丂七丄丅丆万丈三上下丌>|
不end                         |
bad <e9> byte <U+0085> c1     |
~                             |
~                             |
~                             |
~                             |
                              |
keys $
screen
abc一丁丂七丄丅丆万丈三上下丌>|
不en^d                         |
bad <e9> byte <U+0085> c1     |
~                             |
~                             |
~                             |
~                             |
                              |
keys :set nowrap<CR><C-l>0
screen
^abc一丁丂七丄丅丆万丈三上下丌>|
bad <e9> byte <U+0085> c1     |
~                             |
~                             |
~                             |
~                             |
~                             |
                              |
keys 12l
screen
abc一丁丂七丄丅丆万丈^三上下丌>|
bad <e9> byte <U+0085> c1     |
~                             |
~                             |
~                             |
~                             |
~                             |
                              |
keys :set wrap number list ruler<CR><C-l>
screen
     1  abc一丁丂七丄丅丆万丈>|
^三上下丌不end$                |
     2  bad <e9> byte <U+0085>|
 c1$                          |
~                             |
~                             |
~                             |
              1,23            |
keys j0fbl
screen
     1  abc一丁丂七丄丅丆万丈>|
三上下丌不end$                |
     2  bad <e9> b^yte <U+0085>|
 c1$                          |
~                             |
~                             |
~                             |
              2,11            |
keys :wq<CR>
exit 0
sh cmp f f.orig
