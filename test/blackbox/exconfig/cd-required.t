# A bare "cd" is refused.
args: -s
--- stdin
cd
--- stderr
directory name required
--- status
1
