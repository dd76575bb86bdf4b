# map and map! list the maps of their contexts, a visual map under both
# (its command half runs in open mode too); abbreviate and abbreviate! list
# the input-mode and the command-line abbreviations; control characters
# show as a caret and a letter.
args: -s
--- stdin
map x dd
map! qq hello
map y visual 3j
map  u
abbreviate teh the
abbreviate! wq w
echo map:
map
echo map!:
map!
echo ab:
abbreviate
echo ab!:
abbreviate!
--- stdout
map:
          x         dd
          y         3j
          ^A        ^[u
map!:
          qq        hello
          y         visual 3j
          y         3j
ab:
          teh       the
ab!:
          wq        w
