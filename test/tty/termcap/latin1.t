# Latin-1 text shows as its characters on a UTF-8 terminal, one cell each.
size 40x4
sh printf 'caf\351 cr\350me br\373l\351e\n' >f
run kovra f
screen
^café crème brûlée                       |
~                                       |
~                                       |
...
keys $
screen
café crème brûlé^e                       |
~                                       |
~                                       |
...
keys :q<CR>
exit 0
