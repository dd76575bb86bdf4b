# ^C stops a search that would take far too long: "aborted", and the editor
# goes on where it was.
size 40x6
sh yes aaaaaaaaaaaaaaaaaaaa | head -100000 > f
run kovra f
screen
^aaaaaaaaaaaaaaaaaaaa                    |
aaaaaaaaaaaaaaaaaaaa                    |
aaaaaaaaaaaaaaaaaaaa                    |
aaaaaaaaaaaaaaaaaaaa                    |
aaaaaaaaaaaaaaaaaaaa                    |
...
keys /a*a*a*a*a*a*a*b<CR>
wait-busy
keys <C-c>
shows aborted
keys :q<CR>
exit 0
