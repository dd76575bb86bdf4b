# set and let on options, digraph definitions and the listing.
args: -s
--- stdin
set report=2 nowrapscan sw=3
calc report wrapscan sw
set report?
let report=2*3
calc report
let  sw = sw + 1
calc sw
set ws?
digraph! ab X
digraph! cd Y
digraph
digraph! ab
digraph
calc 1+2
--- stdout
2False3
report=2
6
4
nowrapscan
   ab X   cd Y
   cd Y
3
