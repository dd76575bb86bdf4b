args: -s f
--- in/f
	tab	here
plain
--- stdin
1p
1l
1,2#
--- stdout
        tab     here
^Itab^Ihere$
     1          tab     here
     2  plain
