# -S sets safer for the whole run: the unsafe commands, filters and options
# are refused, the safe ones work, and safer cannot be switched off.
args: -S -s f
--- in/f
one
--- stdin
try !echo run
else echo ! refused
try w out
else echo write refused
try r !echo filtered
else echo read filter refused
try alias a echo
else echo alias refused
try cd /
else echo cd refused
try mkexrc
else echo mkexrc refused
try set shell=/bin/evil
else echo shell refused
try set nosafer
else echo nosafer refused
try 1!cat
else echo filter refused
set report=3
calc report safer
source! missing
1,1!cat
--- stdout
! refused
write refused
read filter refused
alias refused
cd refused
mkexrc refused
shell refused
nosafer refused
filter refused
3True
--- stderr
! is unsafe
--- status
1
--- absent
out
