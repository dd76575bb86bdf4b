# Without TERM the entry of the Linux console is used.
term -
file f <<END
text
END
run kovra f
wait-bytes \x1b[?25h\x1b[?8c
keys :q<CR>
exit 0
