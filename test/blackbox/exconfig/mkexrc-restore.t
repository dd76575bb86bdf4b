# mkexrc saves the changed options, the digraphs and the aliases in
# ".kovrarc"; a fresh kovra that sources it has them all again.
args: -s
--- in/second
source .kovrarc
calc report sw wrapscan
hi there
two 2
digraph
--- stdin
set report=3 sw=4 nowrapscan
alias hi echo hello !*
alias two {
echo line one
echo line two !1
}
digraph! ab X
mkexrc
try mkexrc
then w! overwritten
mkexrc! saved.rc
eval !(program) -s <second >restored
--- stdout any
--- expect/.kovrarc
set shiftwidth=4
set report=3
set nowrapscan
digraph! ab X
alias hi echo hello !*
alias two {
echo line one
echo line two !1
}
--- expect/restored
34False
hello there
line one
line two 2
   ab X
--- absent
overwritten
--- check
cmp .kovrarc saved.rc
