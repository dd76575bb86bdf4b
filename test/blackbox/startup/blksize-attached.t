args: -G quit -b2048 t3.txt -c 'set blksize?|1p'
--- in/t3.txt
<<< three.txt
--- stdout
blksize=2048
one
