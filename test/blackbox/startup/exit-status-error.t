# An error in the first command makes the exit status 1.
args: -G quit t3.txt -c "bogus"
--- in/t3.txt
<<< three.txt
--- stderr
bad command name bogus
--- status
1
