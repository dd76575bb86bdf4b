args: -G quit -c 1p +3p t3.txt
--- in/t3.txt
<<< three.txt
--- stdout
three
