# A saved text value holding a newline reads back whole: the line break in
# it must not end the saved command and start another one ("b" here).
args: -s f.txt
--- in/f.txt
x
--- stdin
let directory="a\nb"
mkexrc x.rc
set directory=c
source x.rc
calc strlen(directory) ":" directory
--- stdout
3:a
b
--- expect/x.rc
let directory="a\nb"
