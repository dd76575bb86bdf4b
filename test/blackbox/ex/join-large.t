# Joining a range larger than the pieces the join works in: the blanks at
# every line end follow the sentence rule across the piece boundaries too.
args: -G quit -c q
--- check
awk 'BEGIN { for (i = 1; i <= 20000; i++) print (i % 3 ? "  word" i "." : "(x" i ")") }' > big
printf '%%j\nw\n' | @KOVRA@ -s big
awk 'BEGIN { out = ""; last = ""
  for (i = 1; i <= 20000; i++) {
    t = (i % 3 ? "word" i "." : "(x" i ")")
    if (i == 1) { out = "  " t } else {
      gap = (substr(t, 1, 1) == ")") ? "" : (last == "." ? "  " : " ")
      out = out gap t }
    last = substr(t, length(t), 1) }
  print out }' > want
cmp big want
