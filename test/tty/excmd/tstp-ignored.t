# Started with SIGTSTP ignored the editor cannot stop as a job: :stop,
# :suspend and ^Z run an interactive shell instead, and when it ends the
# screen comes back.
skip-unless bash
env SHELL=/bin/sh
file f <<END
text
END
run bash --norc --noprofile -i
keys PS1='$ '<CR>
keys trap '' TSTP; PS1='sub> ' "$KOVRA" f<CR>
wait-bytes \x1b[?1049h
keys :stop<CR>
shows sub>
keys echo sub-$((6*7))<CR>
shows sub-42
keys exit<CR>
shows Hit <Enter> to continue
keys <CR>
shows text
keys :suspend<CR>
shows sub>
keys echo sub-$((6*8))<CR>
shows sub-48
keys exit<CR>
shows Hit <Enter> to continue
keys <CR>
shows text
keys <C-z>
shows sub>
keys echo sub-$((6*9))<CR>
shows sub-54
keys exit<CR>
shows Hit <Enter> to continue
keys <CR>
shows text
mark
keys :q<CR>
wait-bytes $ 
keys exit<CR>
exit 0
