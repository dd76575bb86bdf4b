# "=" shows the line count, or the range and its size. A script runs
# silently, so the quit interface, which prints its reports at the end, shows them.
args: -G quit f -c '=|2,3=|3='
--- in/f
one
two
three
four
--- stdout
4 lines
2,3 = 2 lines
4 lines
