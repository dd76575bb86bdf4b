args: -G quit -S -c 'let tags="!ls"'
--- stderr
unsafe to change tags
--- status
1
