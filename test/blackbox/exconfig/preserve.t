# preserve leaves the editor and keeps the session file for -r.
args: -s
--- stdin
preserve
--- check
test -f @HOME@/.local/state/kovra/KVR00001.SES
