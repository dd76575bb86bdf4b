# SIGTERM while a shell command has the terminal ends the editor at once
# (status 1, the session kept, the command told to end too) instead of
# after the command.
file f <<END
text
END
run kovra f
shows text
keys :!sleep 600<CR>
wait-bytes \x1b[?1049l
signal TERM
exit 1
file-exists ses/*.SES
