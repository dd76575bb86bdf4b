# Closing the terminal (a hang-up) ends the editor with status 1 and keeps
# the session file; nothing spins.
file f <<END
text
END
run kovra f
wait-bytes \x1b[?1049h
hangup
exit 1
file-exists ses/*.SES
