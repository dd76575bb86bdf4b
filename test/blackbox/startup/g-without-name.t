args: -G
--- stdout
<<< usage.txt
-G requires a user interface name
