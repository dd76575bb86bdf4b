# "sus" and "suspend" name the suspend command, although "su" is substitute
# and the entries between them do not begin with "su".
args: -s
--- stdin
set safer
try sus
else echo sus refused
try suspend
else echo suspend refused
su
--- stdout
sus refused
suspend refused
--- stderr
no previous regular expression
--- status
1
