# UTF-8 text on the screen: letters of two bytes, Cyrillic, Greek, CJK of
# two cells, a combining accent (e and U+0301) and an emoji, each character
# in its own cells; the cursor moves and edits by character and sits on the
# first cell of a wide one; the file is written back as it was edited.
size 30x8
sh printf 'caf\303\251 \303\274ber stra\303\237e\n\320\266\321\203\320\272 \320\270 \320\266\321\203\320\272\320\270\n\316\261\316\262\316\263 \316\264\316\255\316\273\317\204\316\261\n\344\270\255\346\226\207\345\255\227\347\254\246\346\265\213\350\257\225\ne\314\201cho \360\237\230\200 x\n' >f
run kovra f
screen
^café über straße              |
жук и жуки                    |
αβγ δέλτα                     |
中文字符测试                  |
écho 😀 x                     |
~                             |
~                             |
read f, 5 lines  90 chars     |
keys lllle
screen
café übe^r straße              |
жук и жуки                    |
αβγ δέλτα                     |
中文字符测试                  |
écho 😀 x                     |
~                             |
~                             |
read f, 5 lines  90 chars     |
keys w
screen
café über ^straße              |
жук и жуки                    |
αβγ δέλτα                     |
中文字符测试                  |
écho 😀 x                     |
~                             |
~                             |
read f, 5 lines  90 chars     |
keys $
screen
café über straß^e              |
жук и жуки                    |
αβγ δέλτα                     |
中文字符测试                  |
écho 😀 x                     |
~                             |
~                             |
read f, 5 lines  90 chars     |
keys 0lllrÉ
screen
caf^É über straße              |
жук и жуки                    |
αβγ δέλτα                     |
中文字符测试                  |
écho 😀 x                     |
~                             |
~                             |
read f, 5 lines* 90 chars     |
keys j~~
screen
cafÉ über straße              |
жук И^ жуки                    |
αβγ δέλτα                     |
中文字符测试                  |
écho 😀 x                     |
~                             |
~                             |
read f, 5 lines* 90 chars     |
keys jj0ll
screen
cafÉ über straße              |
жук И жуки                    |
αβγ δέλτα                     |
中文^字符测试                  |
écho 😀 x                     |
~                             |
~                             |
read f, 5 lines* 90 chars     |
keys x
screen
cafÉ über straße              |
жук И жуки                    |
αβγ δέλτα                     |
中文^符测试                    |
écho 😀 x                     |
~                             |
~                             |
read f, 5 lines* 90 chars     |
keys j0l
screen
cafÉ über straße              |
жук И жуки                    |
αβγ δέλτα                     |
中文符测试                    |
é^cho 😀 x                     |
~                             |
~                             |
read f, 5 lines* 90 chars     |
keys ww
screen
cafÉ über straße              |
жук И жуки                    |
αβγ δέλτα                     |
中文符测试                    |
écho 😀 ^x                     |
~                             |
~                             |
read f, 5 lines* 90 chars     |
keys k0l<C-v>kly0P
screen
cafÉ über straße              |
жук И жуки                    |
^γ αβγ δέλτα                   |
文中文符测试                  |
écho 😀 x                     |
~                             |
~                             |
read f, 5 lines* 90 chars     |
keys :set ruler<CR><C-l>
screen
cafÉ über straße              |
жук И жуки                    |
^γ αβγ δέλτα                   |
文中文符测试                  |
écho 😀 x                     |
~                             |
~                             |
              3*1             |
keys :wq<CR>
exit 0
expect-file f <<END
cafÉ über straße
жук И жуки
γ αβγ δέλτα
文中文符测试
écho 😀 x
END
