# Under "safer" the options that name programs stay as they are.
args: -s
--- in/o.rc
set shell=/bin/evil
--- in/p.rc
set equalprg=evil
--- in/l.rc
let keywordprg="evil"
--- stdin
try safer o.rc
try safer p.rc
try safer l.rc
calc shell equalprg
--- stdout
/bin/shfmt
