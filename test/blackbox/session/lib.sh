# Helpers for cases that run several kovra processes at once, sourced by
# their checks after setting KOVRA to the binary under test. Nothing sleeps
# for a fixed time: each wait polls its condition with a time-out.

# until WHAT COMMAND...: runs COMMAND until it succeeds, for at most 120
# seconds of the clock however loaded the machine (a sanitizer build on a
# busy machine can take many seconds to start; a wait that succeeds costs
# nothing extra). WHAT names the wait in the message of a time-out.
until_() {
    _what=$1
    shift
    _end=$(($(date +%s) + 120))
    until "$@"; do
        if [ "$(date +%s)" -gt "$_end" ]; then
            echo "timed out waiting for $_what"
            return 1
        fi
        sleep 0.01
    done
}

# waitfor TEST-ARGUMENTS: until `test` succeeds.
waitfor() {
    until_ "test $*" test "$@"
}

gone() {
    ! kill -0 "$1" 2>/dev/null
}

# waitgone PID: until the process has ended.
waitgone() {
    until_ "process $1 to end" gone "$1"
}

# stopped PID: true when the process is stopped by a signal (state T).
stopped() {
    test "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)" = T
}

# freeze PID: stops the process and waits until it is stopped, so that it
# writes nothing more (a commit it was in the middle of stays half done
# until thaw PID lets it go on).
freeze() {
    kill -STOP "$1"
    until_ "process $1 to stop" stopped "$1"
}

thaw() {
    kill -CONT "$1"
}

# childof PID: a process whose parent is PID (the fields of a stat line
# after the command's name, which ends at the last ")", are the state and
# the parent).
childof() {
    cat /proc/[0-9]*/stat 2>/dev/null |
        awk -v p="$1" '{ pid = $1; sub(/.*\) /, ""); if ($2 == p) { print pid; exit } }'
}

# reap PID: waits for the background process; its exit status is then in $st
# (not in a command substitution: a subshell cannot wait for it).
reap() {
    st=0
    wait "$1" || st=$?
}

# The script that keeps a kovra busy after it has written the file "ready":
# every pass of the loop reaches the interface's poll.
busyloop='w! ready
while 1
do let i=1'

# crash COMMANDS FILE: kovra runs the ex COMMANDS on FILE with the session
# file s.ses, then the busy loop, and is killed (SIGKILL) once it has
# written "ready": everything before `w! ready` has been committed.
crash() {
    printf '%s\n%s\n' "$1" "$busyloop" >crashloop
    rm -f ready
    "$KOVRA" -f s.ses -s "$2" <crashloop >crashout 2>&1 &
    _pid=$!
    waitfor -e ready
    kill -KILL $_pid
    reap $_pid
    test $st = 137
}
