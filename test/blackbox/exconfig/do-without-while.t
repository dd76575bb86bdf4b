# "do" needs a "while" at its own level.
args: -s
--- stdin
do echo x
--- stderr
missing :while
--- status
1
