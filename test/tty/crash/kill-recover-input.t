# Killed with SIGKILL after dd, a change with cw, a line opened with o and a
# filter through sort, the session file holds every change: "kovra -r"
# brings the buffer back as it was on the screen.
size 40x10
file f <<END
delta
charlie
bravo
alpha
keep this
drop this
END
run kovra f
screen
^delta                                   |
...
...
...
...
...
~                                       |
~                                       |
~                                       |
...
keys 5Gjdd
screen
delta                                   |
charlie                                 |
bravo                                   |
alpha                                   |
^keep this                               |
~                                       |
~                                       |
~                                       |
~                                       |
...
keys wcwthat<Esc>
screen
delta                                   |
charlie                                 |
bravo                                   |
alpha                                   |
keep tha^t                               |
~                                       |
~                                       |
~                                       |
~                                       |
...
keys onew line<Esc>
screen
delta                                   |
charlie                                 |
bravo                                   |
alpha                                   |
keep that                               |
new lin^e                                |
~                                       |
~                                       |
~                                       |
...
keys 1G4!!sort<CR>
screen
^alpha                                   |
bravo                                   |
charlie                                 |
delta                                   |
keep that                               |
new line                                |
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
alpha
bravo
charlie
delta
keep that
new line
END
keys :q!<CR>
