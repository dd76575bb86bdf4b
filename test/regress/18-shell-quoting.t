# "%" and "#" reach the shell quoted for the place they land in: outside
# quotes, inside the user's double quotes, inside single quotes, inside a
# command substitution. A file named $(touch pwned) ran "touch pwned"
# through r !wc -c "%": the single quotes added around the name were literal
# inside the double quotes.
args: -G quit -c q
env: SHELL=/bin/sh
--- check
KOVRA=@KOVRA@
name='$(touch pwned)'
other='a"b`touch pwned2`'\''c'
printf 'x\n' >"$name"
printf 'y\n' >"$other"
"$KOVRA" -s "$other" "$name" >out 2>err <<'SCRIPT' || { cat err; exit 1; }
n
r !printf '<\%s>\n' %
r !printf '<\%s>\n' "%"
r !printf '<\%s>\n' '%'
r !printf '<\%s>\n' "#"
r !printf '<\%s>\n' "$(printf \%s "#")"
r !printf '<\%s>\n' "`printf \%s '%'`"
w
SCRIPT
test ! -e pwned && test ! -e pwned2
printf '%s\n' x "<$name>" "<$name>" "<$name>" "<$other>" "<$other>" "<$name>" | cmp - "$name"
