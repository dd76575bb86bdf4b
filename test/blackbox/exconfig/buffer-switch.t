# "buffer" switches by name or number and lists modified and internal buffers.
args: -s f g
--- in/f
eff
--- in/g
gee
--- stdin
e g
buffer f
.p
buffer 2
.p
1d
buffer
buffer!
--- stdout
eff
gee
       f (1)
1:    *g (2)
      -Kovra cut buffer 1
      -Kovra default options
      -Kovra error list
      -Kovra ex history
      -Kovra message queue
      -Kovra untitled #1
       f (1)
1:    *g (2)
