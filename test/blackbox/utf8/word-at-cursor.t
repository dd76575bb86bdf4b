# The word at the cursor (for "\@" and for current("w")) takes the letters
# of every script in a UTF-8 buffer.
args: -s f
env: LC_ALL=C
--- in/f
жуки жук
жук
--- stdin
calc current("w")
%s/\<\@\>/X/g
%p
--- stdout
жуки
X жук
жук
