# Filters through the shell in a terminal: !}sort, '!' as the whole
# command, "%" naming a file whose name holds blanks, a quote and ';' (the
# shell sees the name itself), and Escape on the filter line, which filters
# through the previous command instead of what was typed.
size 40x8
sh printf 'c\nb\na\n\nz\ny\n' > "it's a;b.txt"
run kovra "it's a;b.txt"
screen
^c                                       |
b                                       |
a                                       |
                                        |
z                                       |
y                                       |
~                                       |
...
keys !}sort<CR>
screen
^a                                       |
b                                       |
c                                       |
                                        |
z                                       |
y                                       |
~                                       |
...
keys 4Gj!}!<CR>
screen
a                                       |
b                                       |
c                                       |
                                        |
^y                                       |
z                                       |
~                                       |
...
keys 1G!!echo %<CR>
screen
^it's a;b.txt                            |
b                                       |
c                                       |
...
...
...
...
...
keys j!!tr a-z A-Z<CR>
screen
it's a;b.txt                            |
^B                                       |
c                                       |
...
...
...
...
...
keys j!!not this<Esc>
screen
it's a;b.txt                            |
B                                       |
^C                                       |
...
...
...
...
...
keys :q!<CR>
exit 0
