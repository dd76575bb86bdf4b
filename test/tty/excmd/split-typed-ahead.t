# Keys typed ahead of :new and :split, arriving in the same read, go to the
# new window as later keys do: the text typed after :new fills the new
# buffer, and f, where the command was typed, stays as it was.
size 60x12
file f <<END
f1
f2
END
run kovra f
shows f1
keys :new<CR>ihello<Esc>
screen
hell^o                                                       |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
...
f1                                                          |
f2                                                          |
~                                                           |
~                                                           |
~                                                           |
...
keys :q!<CR>
idle
keys :split<CR>dd:q<CR>
screen
^f2                                                          |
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
keys :q!<CR>
exit 0
