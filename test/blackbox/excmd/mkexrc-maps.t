# mkexrc writes the user's maps (not the abbreviations) in a form that reads
# back: ^V before the characters the map command would otherwise take, "!"
# for input-mode maps, "visual " for maps that run everywhere.
args: -s
--- in/second
source .kovrarc
map
map!
--- stdin
map x dd
map! qq hello
map y visual 3j
map  a |b
abbreviate teh the
mkexrc
eval !(program) -s <second >restored
--- stdout any
--- expect/restored
          x         dd
          y         3j
           a        |b
          qq        hello
          y         visual 3j
          y         3j
--- check
! grep teh .kovrarc
