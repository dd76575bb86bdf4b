# Under safer a tags element that names a program is refused, by set and by
# let alike; plain names and URLs are still accepted.
args: -G quit -S -c 'set tags=a:http://h/t|set tags?|set tags=a:!ls'
--- stdout
tags=a:http://h/t
--- stderr
unsafe to change tags
--- status
1
