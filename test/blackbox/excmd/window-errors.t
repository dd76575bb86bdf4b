# What the window commands refuse, each in a kovra of its own (the error
# stops the script): windows that do not exist, a buffer that does not, a
# window the interface cannot make, and the commands that need a screen.
args: -G quit -c q
--- in/f
one
--- in/g
two
--- check
for cmd in 'window +' 'window -' 'window 2' 'window nosuch' 'new' 'snew' 'split' \
    'split g' 'split !echo out' 'sall' 'snext' 'slast' 'srewind' 'sNext' 'all' \
    'visual' 'open' 'visual g' 'color' 'color red' 'gui anything'; do
    st=0
    printf '%s\n' "$cmd" | @KOVRA@ -s f g >/dev/null 2>err || st=$?
    printf '%s: %s %s\n' "$cmd" "$st" "$(cat err)"
done >got
cat >want <<'END'
window +: 1 no such window
window -: 1 no such window
window 2: 1 no such window
window nosuch: 1 no buffer named nosuch
new: 1 can't create another window
snew: 1 can't create another window
split: 1 can't create another window
split g: 1 can't create another window
split !echo out: 1 can't create another window
sall: 1 can't create another window
snext: 1 can't create another window
slast: 1 can't create another window
srewind: 1 can't create another window
sNext: 1 no more files
all: 1 missing rhs
visual: 1 this gui only supports ex mode
open: 1 this gui only supports ex mode
visual g: 1 this gui only supports ex mode
color: 1 no color support
color red: 1 no color support
gui anything: 1 gui-specific commands not supported
END
diff want got
