args: -s f
--- in/f
a1 b
]x
-y
ab
a
foo  bar
Quit
color colour
--- stdin
g/\d\s/p
g/^[]a]/p
g/^[-a]y/p
g/^ab\?$/p
g/o  \<b/p
g/\S\{4\}/p
set ignorecase
g/quit/p
g/[q]/p
set noignorecase
g/colou\=r\>/s//X/gp
--- stdout
a1 b
a1 b
]x
ab
a
-y
ab
a
foo  bar
Quit
color colour
Quit
color X
