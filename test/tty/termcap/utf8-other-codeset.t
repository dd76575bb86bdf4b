# A UTF-8 buffer on a terminal of another codeset (LANG=C): the characters
# of Latin-1 go out as their bytes, as a Latin-1 buffer's do, every other
# one as a "?" a cell; no byte of a UTF-8 sequence goes out, and no C1
# control. (The emulator decodes UTF-8, so the bytes are checked, not the
# screen.)
size 40x6
env LANG=C
sh printf 'caf\303\251 \320\266\321\203\320\272 \344\270\255\346\226\207 x\n' >f
mark
run kovra f
wait-bytes caf\xe9 ??? ???? x
lacks-bytes \xc3
lacks-bytes \xe4
no-raw
mark
keys :p<CR>
wait-bytes caf\xe9
wait-bytes ????
lacks-bytes \xc3
no-raw
keys <CR>:q<CR>
exit 0
