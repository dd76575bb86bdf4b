# SIGTERM ends the editor with status 1, the terminal given back and the
# session file kept for -r.
file f <<END
text
END
run kovra f
wait-bytes \x1b[?1049h
signal TERM
exit 1
has-bytes \x1b[?1049l
file-exists ses/*.SES
