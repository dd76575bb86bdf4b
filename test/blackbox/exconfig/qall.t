# qall leaves the editor; the temporary session file goes.
args: -s f
--- in/f
one
--- stdin
1d
try qall
else echo refused
qall!
--- stdout
refused
--- check
test ! -e @HOME@/.local/state/kovra/KVR00001.SES
