# The lone "-" is the archaic form of -s: the script comes from stdin.
args: - t3.txt
--- in/t3.txt
<<< three.txt
--- stdin
2p
--- stdout
two
