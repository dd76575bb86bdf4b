# ":stop" in a shell with job control stops the editor as a job, giving the
# terminal back; "fg" continues it in full screen.
skip-unless bash
file f <<END
text
END
run bash --norc --noprofile -i
keys PS1='$ '<CR>
keys "$KOVRA" f<CR>
wait-bytes \x1b[?1049h
mark
keys :stop<CR>
wait-bytes Stopped
has-bytes \x1b[?1049l
mark
keys fg<CR>
wait-bytes \x1b[?1049h
mark
keys :q<CR>
wait-bytes $ 
keys echo status=$?<CR>
wait-bytes status=0
keys exit<CR>
exit 0
