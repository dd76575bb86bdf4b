# "let" stores only existing options; single letters are the user options.
args: -s
--- stdin
let x=1+1
calc x
let xx=1
--- stdout
2
--- stderr
bad option name xx
--- status
1
