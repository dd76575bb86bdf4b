# source runs a file as ex commands; a failing command stops it; safer runs
# it with the safer option set; both leave the file's text untouched.
args: -s
--- in/cmds
echo first line
let report=report+1
if report>5
then echo report is (report)
then calc report
--- in/stops
echo before the failure
bad command here
echo not reached
--- in/nested
source cmds
safer cmds
calc safer
--- stdin
source cmds
safer cmds
calc report safer
try source stops
else echo the failure stopped the file
safer nested
calc safer
--- stdout
first line
report is (report)
6
first line
report is (report)
7
7False
before the failure
the failure stopped the file
first line
report is (report)
8
first line
report is (report)
9
True
False
