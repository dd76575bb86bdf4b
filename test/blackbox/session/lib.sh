# Helpers for cases that run several kovra processes at once, sourced by
# their checks after setting KOVRA to the binary under test. Nothing sleeps
# for a fixed time: each wait polls its condition with a time-out.

# The waits give up after 120 seconds of the clock, however loaded the
# machine: a sanitizer build on a busy machine can take many seconds to
# start, and a wait that succeeds costs nothing extra.
_deadline() {
    echo $(($(date +%s) + 120))
}

# waitfor TEST-ARGUMENTS: until `test` succeeds.
waitfor() {
    _end=$(_deadline)
    until test "$@"; do
        if [ "$(date +%s)" -gt "$_end" ]; then
            echo "timed out waiting for: test $*"
            return 1
        fi
        sleep 0.01
    done
}

# waitgone PID: until the process has ended.
waitgone() {
    _end=$(_deadline)
    while kill -0 "$1" 2>/dev/null; do
        if [ "$(date +%s)" -gt "$_end" ]; then
            echo "timed out waiting for process $1 to end"
            return 1
        fi
        sleep 0.01
    done
}

# stopped PID: true when the process is stopped by a signal (state T).
stopped() {
    _state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)
    test "$_state" = T
}

# freeze PID: stops the process and waits until it is stopped, so that it
# writes nothing more (a commit it was in the middle of stays half done
# until thaw PID lets it go on).
freeze() {
    kill -STOP "$1"
    _end=$(_deadline)
    until stopped "$1"; do
        if [ "$(date +%s)" -gt "$_end" ]; then
            echo "timed out waiting for process $1 to stop"
            return 1
        fi
        sleep 0.01
    done
}

thaw() {
    kill -CONT "$1"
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
