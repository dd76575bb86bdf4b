# An unknown first letter leaves the argument as a file name.
args: -G quit -x -c p
--- in/-x
a file named -x
--- stdout
a file named -x
