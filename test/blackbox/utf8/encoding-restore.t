# A buffer restored from a session with -r has its encoding guessed again
# from its text, whatever it was set to before. (Each first run leaves its
# changed buffer in the session by showing another one when it quits.)
args: -G quit -c q
env: LC_ALL=C
--- in/u
café
--- in/other
other
--- check
K=@KOVRA@
printf 's/^/x/\nset enc=latin1\nset enc?\nbuffer other\nq!\n' | "$K" -a -f u.ses -s u other >out1
printf 'buffer u\nset enc?\n%%p\n' | "$K" -r -f u.ses -s >out2
printf 's/^/y/\nset enc=utf-8\nset enc?\nbuffer other\nq!\n' | "$K" -a -f l.ses -s l other >out3
printf 'buffer l\nset enc?\n' | "$K" -r -f l.ses -s >out4
printf 'encoding=latin1\n' | cmp - out1
printf 'encoding=utf-8\nxcafé\n' | cmp - out2
printf 'encoding=utf-8\n' | cmp - out3
printf 'encoding=latin1\n' | cmp - out4
--- in/l
caf�
