# A pattern that matches the empty string steps over whole characters
# after each empty match: no replacement lands inside a character, and the
# file stays valid UTF-8. The same in Latin-1 steps over bytes.
args: -s f
env: LC_ALL=C
--- in/f
aÃ©ä¸­ğŸ˜€
aÃ©ä¸­ğŸ˜€
--- stdin
1s/x*/-/g
set encoding=latin1
2s/x*/-/g
w
--- expect/f
-a-Ã©-ä¸­-ğŸ˜€-
-a-Ã-©-ä-¸-­-ğ-Ÿ-˜-€-
