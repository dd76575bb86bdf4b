# The keys of utf8-view.t in vim: the same rows, cursor and file.
skip-unless vim
size 30x8
sh printf 'caf\303\251 \303\274ber stra\303\237e\n\320\266\321\203\320\272 \320\270 \320\266\321\203\320\272\320\270\n\316\261\316\262\316\263 \316\264\316\255\316\273\317\204\316\261\n\344\270\255\346\226\207\345\255\227\347\254\246\346\265\213\350\257\225\ne\314\201cho \360\237\230\200 x\n' >f
run vim -u NONE -N -i NONE -n f
screen
^café über straße              |
жук и жуки                    |
αβγ δέλτα                     |
中文字符测试                  |
écho 😀 x                     |
~                             |
~                             |
...
keys lllle
screen
café übe^r straße              |
жук и жуки                    |
αβγ δέλτα                     |
中文字符测试                  |
écho 😀 x                     |
~                             |
~                             |
...
keys w
screen
café über ^straße              |
жук и жуки                    |
αβγ δέλτα                     |
中文字符测试                  |
écho 😀 x                     |
~                             |
~                             |
...
keys $
screen
café über straß^e              |
жук и жуки                    |
αβγ δέλτα                     |
中文字符测试                  |
écho 😀 x                     |
~                             |
~                             |
...
keys 0lllrÉ
screen
caf^É über straße              |
жук и жуки                    |
αβγ δέλτα                     |
中文字符测试                  |
écho 😀 x                     |
~                             |
~                             |
...
keys j~~
screen
cafÉ über straße              |
жук И^ жуки                    |
αβγ δέλτα                     |
中文字符测试                  |
écho 😀 x                     |
~                             |
~                             |
...
keys jj0ll
screen
cafÉ über straße              |
жук И жуки                    |
αβγ δέλτα                     |
中文^字符测试                  |
écho 😀 x                     |
~                             |
~                             |
...
keys x
screen
cafÉ über straße              |
жук И жуки                    |
αβγ δέλτα                     |
中文^符测试                    |
écho 😀 x                     |
~                             |
~                             |
...
keys j0l
screen
cafÉ über straße              |
жук И жуки                    |
αβγ δέλτα                     |
中文符测试                    |
é^cho 😀 x                     |
~                             |
~                             |
...
keys ww
screen
cafÉ über straße              |
жук И жуки                    |
αβγ δέλτα                     |
中文符测试                    |
écho 😀 ^x                     |
~                             |
~                             |
...
keys k0l<C-v>kly0P
screen
cafÉ über straße              |
жук И жуки                    |
^γ αβγ δέλτα                   |
文中文符测试                  |
écho 😀 x                     |
~                             |
~                             |
...
keys :set ruler<CR>
screen
cafÉ über straße              |
жук И жуки                    |
^γ αβγ δέλτα                   |
文中文符测试                  |
écho 😀 x                     |
~                             |
~                             |
...
keys :wq<CR>
exit 0
expect-file f <<END
cafÉ über straße
жук И жуки
γ αβγ δέλτα
文中文符测试
écho 😀 x
END
