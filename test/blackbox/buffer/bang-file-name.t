# A file whose name begins with "!" is a file when saved, as when loaded:
# writing it back (on its own or by an escaped name) runs nothing.
args: -s !echo>hacked
--- in/!echo>hacked
hi
--- stdin
1s/hi/ho/
w
w! \!echo>hacked2
--- expect/!echo>hacked
ho
--- expect/!echo>hacked2
ho
--- absent
hacked
hacked2
