args: -G quit -b 4096 t3.txt -c 'set blksize? initialstate? readonly? safer?' -eRS
--- in/t3.txt
<<< three.txt
--- stdout
blksize=4096  initialstate=ex  readonly  safer
