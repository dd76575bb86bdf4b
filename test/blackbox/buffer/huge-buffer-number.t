# A buffer number too large for any buffer finds no buffer (and does not end
# the editor).
args: -s f
--- in/f
one
--- stdin
buffer #99999999999999999999999
--- stderr
no buffer named #99999999999999999999999
--- status
1
