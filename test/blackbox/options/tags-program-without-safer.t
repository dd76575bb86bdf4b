args: -G quit -c 'set tags=!ls|set tags?'
--- stdout
tags=!ls
