# An evaluation error fails "if".
args: -s
--- stdin
if (1
--- stdout any
--- stderr any
--- status
1
