# :visual and :open change the mode of the window's main state only: from
# a command line that acts for input mode (^O :) they fail, and input goes
# on.
size 60x8
file f <<END
f1
f2
END
run kovra f
shows f1
keys ix<C-o>:visual<CR>
idle
screen
x^f1                                                         |
f2                                                          |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
~                                                           |
visual only works on window's main buffer    *              |
keys <C-o>:open<CR>y<Esc>:wq<CR>
exit 0
expect-file f <<END
xyf1
f2
END
