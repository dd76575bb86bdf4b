args: -G quit -w 5 t3.txt -c 'set window?|2p'
--- in/t3.txt
<<< three.txt
--- stdout
window=12
two
