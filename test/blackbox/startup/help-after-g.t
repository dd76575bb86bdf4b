# The first pass stops at -G: a later --help is an ordinary file name.
args: -G quit --help
