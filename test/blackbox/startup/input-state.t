args: -G quit -i t3.txt -c 'set initialstate?'
--- in/t3.txt
<<< three.txt
--- stdout
initialstate=input
