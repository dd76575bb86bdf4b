args: -G quit -b 300
--- stdout
<<< usage.txt
bad -b blksize: should be 512, 1024, 2048, 4096, or 8192
