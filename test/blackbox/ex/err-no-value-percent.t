# "%" in a file name needs the buffer's file name
args: -s
--- stdin
r %
--- stderr
no value to substitute for %
--- status
1
