# The cursor shapes come from the entry's "vs" and "ve": "vs" in vi command
# mode, "ve" in input mode and on the ex line.
sh printf 'kvrshape|shapes of its own,\n\tcvvis=\\E[4 q, cnorm=\\E[2 q, use=xterm,\n' >shape.src && tic -x -o terminfo shape.src
env TERMINFO=$CASE/terminfo
term kvrshape
file f <<END
text
END
run kovra f
wait-bytes \x1b[4 q
mark
keys i
wait-bytes \x1b[2 q
mark
keys x<Esc>
wait-bytes \x1b[4 q
mark
keys :
wait-bytes \x1b[2 q
keys q!<CR>
exit 0
