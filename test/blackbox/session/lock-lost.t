# An editor that reads its own session file as text closes a second
# descriptor of the file, which lets its lock go for a moment. When another
# program takes the lock in that moment, the editor stops at once with
# "session file busy" instead of writing on to a file it no longer holds.
# strace holds the editor just before it takes the lock again.
args: -G quit -c q
skip-unless: strace -qq -o /dev/null true
--- in/t
one
--- check
KOVRA=@KOVRA@
. @SRC@/test/blackbox/session/lib.sh
printf 'r s.ses\n%s\n' "$busyloop" >loop
strace -qq -o /dev/null -P "$PWD/s.ses" -e trace=fcntl -e inject=fcntl:delay_enter=100000000:when=2 \
    "$KOVRA" -f s.ses -s t <loop >out1 2>err1 &
tracer=$!
editor= holder=
trap 'kill -KILL $tracer $editor $holder 2>/dev/null || true' EXIT
until_ "the editor to start" eval 'editor=$(childof $tracer); test -n "$editor"'
# held at the fcntl (72) that takes the lock again, its read descriptor closed
heldatrelock() {
    test "$(cut -d' ' -f1 "/proc/$editor/syscall" 2>/dev/null)" = 72 &&
        test "$(ls "/proc/$editor/fd" | wc -l)" -gt 0 &&
        ! ls -l "/proc/$editor/fd" 2>/dev/null | grep 's\.ses$' | sed -n 2p | grep -q .
}
until_ "the editor at its relock" heldatrelock
python3 -c '
import fcntl, signal
f = open("s.ses", "r+b")
fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
open("locked", "w").close()
signal.pause()
' &
holder=$!
waitfor -e locked
# strace goes, and the editor it held goes on to take the lock again
kill -KILL $tracer
waitgone $editor
printf 'session file busy\n' | cmp - err1
test ! -e ready
