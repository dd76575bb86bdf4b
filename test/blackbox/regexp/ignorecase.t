args: -s f
--- in/f
abc
ABC
B
--- stdin
set ignorecase
g/abc/p
g/^[a-c]$/p
--- stdout
abc
ABC
