# Stopped and continued from outside, the editor takes the terminal back:
# full screen and keypad mode again.
file f <<END
text
END
run kovra f
wait-bytes \x1b[?1049h
signal STOP
mark
signal CONT
wait-bytes \x1b[?1049h\x1b[22;0;0t\x1b[?1h\x1b=
keys :q<CR>
exit 0
no-file ses/*.SES
