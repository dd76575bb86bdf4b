# Both rc files run under safer: a directory's ./.kovrarc cannot start a
# program, and safer is off again when editing starts.
args: -G quit -c 'calc report safer'
env: KOVRAPATH=@SRC@/lib
--- home/.kovrarc
set exrc
--- in/.kovrarc
set report=9
!touch pwned
--- stdout
9False
--- stderr
! is unsafe
--- status
1
--- absent
pwned
