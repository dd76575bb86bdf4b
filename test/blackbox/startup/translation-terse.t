args: -G quit -c "set terse|bogus"
--- home/.kovra/kovra.msg
bad command name $1:no such command $1
--- stderr
bad command name bogus
--- status
1
