# kovra.ini runs before the files load and its settings become the defaults;
# the after-reading script runs when the first file is read.
args: -G quit t3.txt -c "set report? a?"
--- home/.kovra/kovra.ini
set report=2
--- home/.kovra/kovra.arf
set a=loaded
--- in/t3.txt
<<< three.txt
--- stdout
a=loaded  report=2
