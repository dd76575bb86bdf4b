# "#" and a number too large for any buffer stands for no file.
args: -s f
--- in/f
one
--- stdin
e #99999999999999999999999
--- stderr
no value to substitute for #
--- status
1
