# With standard output redirected the termcap interface is not chosen, so
# the file gets no escape codes.
file f <<END
text
END
run sh -c '"$KOVRA" f >out 2>&1; echo $? >status'
keys :q<CR>
exit 0
expect-file status <<END
0
END
sh ! grep -q "$(printf '\033')" out
