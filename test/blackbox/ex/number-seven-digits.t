# a line number of more than 6 digits keeps its last 6, leading zeros
# included (the file is made by the check: a million lines)
args: -s
--- check
seq 1000005 > big
printf '$#\n' | "@KOVRA@" -s big > out
test "$(cat out)" = "000005  1000005"
