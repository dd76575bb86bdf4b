# :display lists the display modes in the window, the window's own starred;
# a mode of no name is refused; :normal goes back to the standard mode.
size 60x8
file f <<END
f1
f2
END
run kovra f
shows f1
keys :display<CR>
idle
screen
f2                                                          |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
  *normal Standard vi                                       |
Hit <Enter> to continue^                                     |
keys <CR>:display nosuch<CR>
idle
screen
^f1                                                          |
f2                                                          |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
bad display mode nosuch                                     |
keys :normal<CR>:set display?<CR>
idle
screen
f2                                                          |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
display=normal                                              |
Hit <Enter> to continue^                                     |
keys <CR>:q<CR>
exit 0
