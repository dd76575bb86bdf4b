# "?" is no interface name: the listing comes without an error.
args: '-G?'
--- stdout
<<< guis.txt
