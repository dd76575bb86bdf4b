# Killed with SIGKILL in the middle of editing, after x, r, J, p, u, a search
# and :s have completed, the session file holds every change: "kovra -r f"
# brings the buffer back as it was on the screen.
size 40x10
file f <<END
alpha one
beta two
gamma three
delta four
END
run kovra f
screen
^alpha one                               |
beta two                                |
gamma three                             |
delta four                              |
~                                       |
~                                       |
~                                       |
~                                       |
~                                       |
...
keys xrAjJyyjp
screen
Apha one                                |
beta two gamma three                    |
delta four                              |
^beta two gamma three                    |
~                                       |
~                                       |
~                                       |
~                                       |
~                                       |
...
keys ix<Esc>
screen
Apha one                                |
beta two gamma three                    |
delta four                              |
^xbeta two gamma three                   |
~                                       |
~                                       |
~                                       |
~                                       |
~                                       |
...
keys u
screen
Apha one                                |
beta two gamma three                    |
delta four                              |
^beta two gamma three                    |
~                                       |
~                                       |
~                                       |
~                                       |
~                                       |
...
keys /four<CR>
screen
Apha one                                |
beta two gamma three                    |
delta ^four                              |
beta two gamma three                    |
~                                       |
~                                       |
~                                       |
~                                       |
~                                       |
...
keys :s/four/FOUR/<CR>
screen
Apha one                                |
beta two gamma three                    |
delta ^FOUR                              |
beta two gamma three                    |
~                                       |
~                                       |
~                                       |
~                                       |
~                                       |
...
signal KILL
exit -9
file-exists ses/*.SES
run kovra -r
screen
...
...
...
...
...
...
...
...
...
...
keys :b f<CR>
keys :w! recovered<CR>
expect-file recovered <<END
Apha one
beta two gamma three
delta FOUR
beta two gamma three
END
keys :q!<CR>
