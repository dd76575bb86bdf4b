args: -G quit -G quit
--- stdout
<<< usage.txt
only one "-G gui" is allowed
