# Keys typed ahead of ^W w, arriving in the same read, go to the window
# that got the focus: dd and :w here edit f, whose window ^W w chose.
size 80x12
file f <<END
f1
f2
END
file g <<END
g1
g2
END
run kovra -a f g
shows g1
keys <C-w>wdd:w<CR>
expect-file f <<END
f2
END
screen
g1                                                                              |
g2                                                                              |
~                                                                               |
~                                                                               |
~                                                                               |
________________________________________________________________________________|uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu
^f2                                                                              |
~                                                                               |
~                                                                               |
~                                                                               |
~                                                                               |
wrote f, 1 lines, 3 chars                                                       |
keys :q!<CR>:q!<CR>
exit 0
