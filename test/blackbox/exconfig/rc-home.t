# The shipped start-up script sources ~/.kovrarc; ./.kovrarc only with exrc.
args: -G quit -c 'calc report sw'
env: KOVRAPATH=@SRC@/lib
--- home/.kovrarc
set report=7
--- in/.kovrarc
set sw=3
--- stdout
78
