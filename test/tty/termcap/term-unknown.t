# An unknown terminal type ends at once with status 1, leaving the terminal's
# settings as they were and no session file.
file f <<END
text
END
run sh -c 'stty -g >before; TERM=nosuch "$KOVRA" f 2>err; echo $? >status; stty -g >after'
exit 0
expect-file status <<END
1
END
expect-file err <<END
TERM=nosuch unknown
END
sh cmp before after
no-file ses/*.SES
