# -s leaves kovrapath empty: no support file runs.
args: -s t3.txt
--- home/.kovra/kovra.ini
set report=2
--- in/t3.txt
<<< three.txt
--- stdin
set report?
--- stdout
report=5
