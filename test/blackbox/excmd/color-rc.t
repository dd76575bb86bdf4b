# Colours saved by mkexrc under the termcap interface run only there: another
# interface reads the same settings file without a word about colours, and
# still gets the maps.
args: -G quit -c map
env: KOVRAPATH=@SRC@/lib
--- home/.kovrarc
map x dd
if gui=="termcap"
then color normal white on blue
--- stdout
          x         dd
