# a "{" block left open in a command list run as a string fails instead of
# running the command without its list (global printed every match)
args: -s f
--- in/f
<<< five.txt
--- stdin
if 1
then g/o/{
2p
--- stderr
incomplete command
--- status
1
