args: -G quit -c
--- stdout
<<< usage.txt
-c requires an initial command
