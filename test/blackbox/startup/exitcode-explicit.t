# A script's own exitcode wins over the error's 1.
args: -G quit t3.txt -c "set exitcode=3|bogus"
--- in/t3.txt
<<< three.txt
--- stderr
bad command name bogus
--- status
3
