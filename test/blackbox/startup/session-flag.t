# -f names the session file; it is created private and survives the run.
args: -G quit -f my.ses -c "set session?"
--- stdout
session=my.ses
--- check
test -f my.ses
test "$(stat -c %a my.ses)" = 600
