args: -G nosuch file
--- stderr
invalid gui nosuch
--- stdout
<<< guis.txt
