args: -G quit -f
--- stdout
<<< usage.txt
-f requires the name of a session file
