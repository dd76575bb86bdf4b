# The short listing cuts a block's first line to the window width less 16.
args: -s
--- stdin
alias long {
echo 0123456789012345678901234567890123456789012345678901234567890123456789
echo two
}
alias
--- stdout
long      { echo 01234567890123456789012345678901234567890123456789012345678...
