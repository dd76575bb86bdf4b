# An entry without cursor motion cannot drive the screen: a fatal message
# and status 1, with the terminal's settings as they were.
sh printf 'kvrnocm|no motion,\n\tcup@, use=xterm,\n' >nocm.src && tic -o terminfo nocm.src
env TERMINFO=$CASE/terminfo
file f <<END
text
END
run sh -c 'stty -g >before; TERM=kvrnocm "$KOVRA" f 2>err; echo $? >status; stty -g >after'
exit 0
expect-file status <<END
1
END
expect-file err <<END
termcap needs cm
END
sh cmp before after
no-file ses/*.SES
