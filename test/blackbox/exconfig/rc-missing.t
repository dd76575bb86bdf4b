# Neither rc file exists: start-up goes on quietly.
args: -G quit -c 'calc report safer'
env: KOVRAPATH=@SRC@/lib
--- stdout
5False
