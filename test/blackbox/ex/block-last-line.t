# a "{" block whose closing "}" is the file's last line, without a newline,
# is complete
args: -s f
--- in/f
<<< five.txt
--- in/s noeol
g/o/{
  s/o/0/
  p
}
--- stdin
so s
--- stdout
0ne
tw0
f0ur
