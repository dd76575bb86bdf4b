# Start-up on a file: its lines from the top, "~" past its end, the cursor
# on the first character.
size 40x8
file f <<END
first line
second line
	tabbed line
END
run kovra f
screen
^first line                              |
second line                             |
        tabbed line                     |
~                                       |
~                                       |
~                                       |
~                                       |
...
keys :q<CR>
exit 0
