# A directory that cannot be entered.
args: -s
--- stdin
cd nosuchdir
--- stderr
can't change directory
--- status
1
