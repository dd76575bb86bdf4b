args: -G quit +2p t3.txt
--- in/t3.txt
<<< three.txt
--- stdout
two
