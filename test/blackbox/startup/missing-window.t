args: -G quit -w
--- stdout
<<< usage.txt
-w requires a window size
