# Every way out gives the terminal back as the shell had it: :q, ZZ after a
# change, SIGTERM and SIGHUP (the last two keep the session file). Each run
# is a job of a shell without job control, which compares the terminal's
# settings after it with those before.
file f <<END
text
END
run sh -c 'exec 3<&0; stty -g >before; for way in q ZZ TERM HUP; do "$KOVRA" f <&3 3<&- & echo $! >pid; wait $!; echo $? >status-$way; stty -g >after-$way; echo $way >done; done'
shows text
mark
keys :q<CR>
expect-file done <<END
q
END
wait-bytes \x1b[?1049l
shows text
mark
keys xZZ
expect-file done <<END
ZZ
END
wait-bytes \x1b[?1049l
expect-file f <<END
ext
END
shows ext
mark
sh kill -TERM "$(cat pid)"
expect-file done <<END
TERM
END
wait-bytes \x1b[?1049l
shows ext
mark
sh kill -HUP "$(cat pid)"
expect-file done <<END
HUP
END
wait-bytes \x1b[?1049l
sh for w in q ZZ TERM HUP; do cmp before after-$w || exit 1; done
sh cat status-q status-ZZ status-TERM status-HUP | tr '\n' ' ' | grep -qx '0 0 1 1 '
file-exists ses/*.SES
