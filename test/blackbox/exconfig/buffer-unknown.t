# "buffer" with an unknown name.
args: -s
--- stdin
buffer nosuch
--- stderr
no buffer named nosuch
--- status
1
