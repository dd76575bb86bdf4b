# A crash (a fault or an abort, here sent as its signal) gives the terminal
# back before the program ends: the shell's screen and settings return, and
# the session file stays for -r. The editor runs as a job of a shell without
# job control, so the shell can look at the terminal's settings after it.
file f <<END
text
END
run sh -c 'exec 3<&0; stty -g >before; for s in SEGV ABRT; do "$KOVRA" f <&3 3<&- & echo $! >pid; wait $!; stty -g >after-$s; echo $s >status; done; echo done >status'
shows text
mark
sh kill -SEGV "$(cat pid)"
expect-file status <<END
SEGV
END
wait-bytes \x1b[?1049l
shows text
mark
sh kill -ABRT "$(cat pid)"
expect-file status <<END
done
END
wait-bytes \x1b[?1049l
sh cmp before after-SEGV
sh cmp before after-ABRT
file-exists ses/*.SES
