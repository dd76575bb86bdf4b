# "@" needs a cut buffer name.
args: -s
--- stdin
@
--- stderr
cut buffer name required
--- status
1
