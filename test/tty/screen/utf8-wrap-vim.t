# The wrapping of utf8-wrap.t in vim: the same rows and cursor.
skip-unless vim
size 30x8
sh printf 'abc\344\270\200\344\270\201\344\270\202\344\270\203\344\270\204\344\270\205\344\270\206\344\270\207\344\270\210\344\270\211\344\270\212\344\270\213\344\270\214\344\270\215end\n' >f; cp f f.orig
run vim -u NONE -N -i NONE -n f
screen
^abc一丁丂七丄丅丆万丈三上下丌>|
不end                         |
~                             |
~                             |
~                             |
~                             |
~                             |
...
keys $
screen
abc一丁丂七丄丅丆万丈三上下丌>|
不en^d                         |
~                             |
~                             |
~                             |
~                             |
~                             |
...
keys :set nowrap<CR>0
screen
^abc一丁丂七丄丅丆万丈三上下丌>|
~                             |
~                             |
~                             |
~                             |
~                             |
~                             |
...
keys 12l
screen
abc一丁丂七丄丅丆万丈^三上下丌>|
~                             |
~                             |
~                             |
~                             |
~                             |
~                             |
...
keys :wq<CR>
exit 0
sh cmp f f.orig
