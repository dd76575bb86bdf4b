# A job killed while it is stopped ("kill %1", which continues it in the
# background after the signal) ends at once with status 1 and the session
# kept; it does not take the terminal back from the shell, which would only
# stop it again.
skip-unless bash
file f <<END
text
END
run bash --norc --noprofile -i
keys PS1='$ '<CR>
keys "$KOVRA" f<CR>
wait-bytes \x1b[?1049h
keys <C-z>
wait-bytes Stopped
mark
keys p=$(jobs -p %1); kill %1; while kill -0 $p 2>/dev/null; do :; done; wait $p; echo status=$?<CR>
wait-bytes status=1
wait-bytes terminated: session file kept
lacks-bytes \x1b[?1049h
file-exists ses/*.SES
keys exit<CR>
exit 0
