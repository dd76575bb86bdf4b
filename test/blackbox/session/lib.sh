# Helpers for cases that run several kovra processes at once, sourced by
# their checks after setting KOVRA to the binary under test. Nothing sleeps
# for a fixed time: each wait polls its condition with a time-out.

# waitfor TEST-ARGUMENTS: until `test` succeeds, at most 10 seconds.
waitfor() {
    _n=0
    until test "$@"; do
        _n=$((_n + 1))
        if [ $_n -gt 1000 ]; then
            echo "timed out waiting for: test $*"
            return 1
        fi
        sleep 0.01
    done
}

# waitgone PID: until the process has ended, at most 10 seconds.
waitgone() {
    _n=0
    while kill -0 "$1" 2>/dev/null; do
        _n=$((_n + 1))
        if [ $_n -gt 1000 ]; then
            echo "timed out waiting for process $1 to end"
            return 1
        fi
        sleep 0.01
    done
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
