args: -G quit -VV t3.txt -c 'set verbose?'
--- in/t3.txt
<<< three.txt
--- stdout
verbose=0
