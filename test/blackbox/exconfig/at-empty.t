# "@" refuses an empty cut buffer.
args: -s
--- stdin
@a
--- stderr
cut buffer a empty
--- status
1
