# A kill -9 of the editor while a "!" command starts, then -r at once: the
# restart takes the session file even though the command's process, caught
# between its fork and its exec, still holds a copy of the file's
# descriptor. strace holds that process at its exec of the shell.
args: -G quit -c q
skip-unless: strace -qq -o /dev/null true
--- check
KOVRA=@KOVRA@
. @SRC@/test/blackbox/session/lib.sh
printf 'one\n' >t
printf 'set shell=/bin/sh\n1s/one/changed/\nr !echo ran\n' >script
strace -f -qq -o /dev/null -P /bin/sh -e trace=execve -e inject=execve:delay_enter=100000000 \
    "$KOVRA" -f s.ses -s t <script >out1 2>err1 &
tracer=$!
editor= child=
# However the check ends, nothing it started stays held: strace goes first,
# since a process it holds at the exec ends only once strace lets it go.
trap 'kill -KILL $tracer $child 2>/dev/null; true' EXIT
until_ "the editor to start" eval 'editor=$(childof $tracer); test -n "$editor"'
# The editor's child, held at its exec with the session file among its
# descriptors.
heldatexec() {
    child=$(childof "$editor")
    test -n "$child" && test "$(cut -d' ' -f1 "/proc/$child/syscall" 2>/dev/null)" = 59 &&
        ls -l "/proc/$child/fd" 2>/dev/null | grep -q 's\.ses$'
}
until_ "the command's process at its exec" heldatexec
kill -KILL "$editor"
waitgone "$editor"
st=0
printf 'buffer t\n%%p\n' | "$KOVRA" -r -f s.ses -s >out2 2>err2 || st=$?
kill -0 "$child"
test $st = 0
printf 'changed\n' | cmp - out2
test ! -s err2
