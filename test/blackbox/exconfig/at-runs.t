# "@" runs a cut buffer's text as ex commands.
args: -s f
--- in/f
echo from the cut buffer
let report=report+1
--- stdin
1,2yank b
@b
@b
calc report
--- stdout
from the cut buffer
from the cut buffer
7
