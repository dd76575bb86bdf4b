# Keys typed ahead of :window, arriving in the same read, go to the window
# it chose: dd and :w here edit and write f, the older window, and not g,
# where the command was typed; :window + goes back to g. (The status row
# of the window a command was typed in may still show part of it.)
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
keys :window -<CR>dd:w<CR>
expect-file f <<END
f2
END
screen
g1                                                                              |
g2                                                                              |
~                                                                               |
~                                                                               |
~                                                                               |
...
^f2                                                                              |
~                                                                               |
~                                                                               |
~                                                                               |
~                                                                               |
wrote f, 1 lines, 3 chars                                                       |
keys :window +<CR>
idle
screen
^g1                                                                              |
g2                                                                              |
~                                                                               |
~                                                                               |
~                                                                               |
...
f2                                                                              |
~                                                                               |
~                                                                               |
~                                                                               |
~                                                                               |
...
keys :qall<CR>
exit 0
