# With exrc set by the user's own file, ./.kovrarc is sourced as well.
args: -G quit -c 'calc report sw'
env: KOVRAPATH=@SRC@/lib
--- home/.kovrarc
set report=7 exrc
--- in/.kovrarc
set sw=3
--- stdout
73
