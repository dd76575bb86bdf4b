# A leading "[" of a message text is shown as "{".
args: -s
--- stdin
error [oops]
echo not reached
--- stderr
{oops]
--- status
1
