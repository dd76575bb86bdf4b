# Without a language file the plain one is used; terse ignores both.
args: -G quit -c bogus
env: LANG=C
--- home/.kovra/kovra.msg
bad command name $1:no such command $1
--- stderr
no such command bogus
--- status
1
