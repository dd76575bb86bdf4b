args: -G quit -b
--- stdout
<<< usage.txt
-b requires a block size for the session file
