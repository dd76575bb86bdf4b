# A file name holding ESC and CSI (0x9B) sequences reaches the terminal as
# visible cells only: the terminal sees no byte it could take as a command.
sh printf 'text\n' >"$(printf 'e\033[2J\233H')"
run sh -c 'exec "$KOVRA" "$(printf "e\033[2J\233H")"'
wait-bytes \x1b[?1049h
keys :w<CR>
keys :q<CR>
exit 0
no-raw
lacks-bytes \x1b[2J
