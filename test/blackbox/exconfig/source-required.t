# "source" and "safer" need one file name.
args: -s
--- stdin
try source
else echo no file
safer
--- stdout
no file
--- stderr
safer requires a file name
--- status
1
