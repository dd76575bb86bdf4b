args: -G quit -ax
--- stdout
<<< usage.txt
