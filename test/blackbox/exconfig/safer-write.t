# Under "safer" nothing writes a file or defines commands.
args: -s
--- in/w.rc
w out
--- in/a.rc
alias x echo
--- in/m.rc
mkexrc
--- stdin
try safer w.rc
else echo w refused
try safer a.rc
else echo alias refused
try safer m.rc
else echo mkexrc refused
--- stdout
w refused
alias refused
mkexrc refused
