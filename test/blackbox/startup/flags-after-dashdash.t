args: -G quit -- -c 1p t3.txt
--- in/t3.txt
<<< three.txt
--- stdout
one
