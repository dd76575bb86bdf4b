args: -G quit -t
--- stdout
<<< usage.txt
-t requires a tag name
