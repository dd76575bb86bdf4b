args: -G quit -o
--- stdout
<<< usage.txt
-o requires the name of a log file
