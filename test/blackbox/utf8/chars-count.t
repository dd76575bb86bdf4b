# The character counts of the read and wrote messages count bytes, as file
# sizes do: "café" and its newline are 6.
args: -G quit -c "source script" u
env: LC_ALL=C
--- in/u
café
--- in/script
e! u
w! other
--- stdout
read u, 1 lines, 6 chars
wrote other, 1 lines, 6 chars
