# The user's own ~/.kovrarc holds what mkexrc writes, aliases included.
args: -G quit -c 'twice'
env: KOVRAPATH=@SRC@/lib
--- home/.kovrarc
set report=7
alias twice calc report*2
--- stdout
14
