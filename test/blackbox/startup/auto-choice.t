# Without a terminal the full-screen interfaces are unavailable and the first
# available one, the script interface, is chosen.
args: t3.txt
--- in/t3.txt
<<< three.txt
--- stdin
2p
--- stdout
two
