args: -G '?'
--- stdout
<<< guis.txt
