args: '-?'
--- stdout
<<< usage.txt
