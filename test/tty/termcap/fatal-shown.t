# The reason of a fatal end stays in view once the terminal is given back:
# it is not left on the editor's screen, which the terminal then drops.
size 40x8
file f <<END
text
END
run kovra f
shows text
signal TERM
exit 1
shows terminated: session file kept
file-exists ses/*.SES
