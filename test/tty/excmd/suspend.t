# :suspend and ^Z stop the editor as a shell job, as :stop does, giving the
# terminal back; "fg" continues it in full screen with the text as it was.
skip-unless bash
file f <<END
text
END
run bash --norc --noprofile -i
keys PS1='$ '<CR>
keys "$KOVRA" f<CR>
wait-bytes \x1b[?1049h
keys x
mark
keys :suspend<CR>
wait-bytes Stopped
has-bytes \x1b[?1049l
mark
keys fg<CR>
wait-bytes \x1b[?1049h
shows ext
mark
keys <C-z>
wait-bytes Stopped
has-bytes \x1b[?1049l
mark
keys fg<CR>
wait-bytes \x1b[?1049h
shows ext
mark
keys :q!<CR>
wait-bytes $ 
keys echo status=$?<CR>
wait-bytes status=0
keys exit<CR>
exit 0
