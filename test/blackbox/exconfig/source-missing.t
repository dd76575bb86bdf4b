# "source!" skips a missing file; "source" fails.
args: -s
--- stdin
source! missing
echo skipped
source missing
--- stdout
skipped
--- stderr any
--- status
1
