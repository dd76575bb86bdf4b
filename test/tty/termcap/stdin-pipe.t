# The termcap interface asked for with standard input from a pipe reads its
# keys from the pipe without raw mode: the end of the pipe is a hang-up
# (status 1, the session kept), never a spin, and the terminal's settings
# stay as they were.
file f <<END
text
END
run sh -c 'stty -g >before; printf x | "$KOVRA" -G termcap f 2>err; echo $? >status; stty -g >after'
expect-file status <<END
1
END
expect-file err <<END
hang-up: session file kept
END
sh cmp before after
file-exists ses/*.SES
exit 0
