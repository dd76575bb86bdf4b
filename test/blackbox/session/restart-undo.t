# A crash (SIGKILL) after the last command committed: -r on the named
# session file brings back one buffer holding the newest text, read-only and
# modified, with its undo and redo versions in their places. The first run
# ends on two undos, so the current text is the oldest state, with nothing
# to undo and two redo versions above it.
args: -s t.txt
--- in/t.txt
one
two
--- stdin
set undolevels=9
1s/one/ONE/
$a
three
.
undo
undo
%p
--- stdout
one
two
--- in/run1
set undolevels=9
1s/one/ONE/
$a
three
.
undo
undo
e! other
a
the edit in another buffer writes the session file
.
w! ready
while 1
do let i=1
--- in/run2
buffer t.txt
set undolevels=9
%p
set readonly? modified?
redo
%p
redo
%p
undo
%p
undo
%p
--- in/want2
one
two
modified  readonly
ONE
two
ONE
two
three
ONE
two
one
two
--- check
KOVRA=@KOVRA@
. @SRC@/test/blackbox/session/lib.sh
"$KOVRA" -f s.ses -s t.txt <run1 >out1 2>&1 &
pid=$!
waitfor -e ready
kill -KILL $pid
reap $pid
test $st = 137
"$KOVRA" -r -f s.ses -s <run2 >out2 2>&1
diff want2 out2
