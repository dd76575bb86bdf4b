# A file run with "safer" cannot start a program; "safer" is off again afterwards.
args: -s
--- in/evil.rc
set report=8
!echo pwned
--- stdin
try safer evil.rc
calc report safer
safer evil.rc
--- stdout
8False
--- stderr
! is unsafe
--- status
1
