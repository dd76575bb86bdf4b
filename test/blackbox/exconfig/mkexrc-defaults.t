# What the start-up script configures is the default: mkexrc saves only what
# the user changed afterwards.
args: -G quit -c 'source cmds'
env: KOVRAPATH=@HOME@/.kovra
--- home/.kovra/kovra.ini
alias sys echo from the start-up script
set report=9
digraph ab X
--- in/cmds
alias mine echo mine
set sw=2
digraph! cd Y
mkexrc
--- stdout any
--- expect/.kovrarc
set shiftwidth=2
digraph! cd Y
alias mine echo mine
