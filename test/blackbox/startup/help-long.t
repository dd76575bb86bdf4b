args: --help
--- stdout
<<< usage.txt
