# The language's own message file wins over the plain one; the codeset and
# territory fall away until a directory matches.
args: -G quit -c bogus
env: LANG=de_DE.UTF-8
--- home/.kovra/de/kovra.msg
bad command name $1:unbekannter
  Befehl	$1
--- home/.kovra/kovra.msg
bad command name $1:no such command $1
--- stderr
unbekannter Befehl bogus
--- status
1
