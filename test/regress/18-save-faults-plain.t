# Every system call of a save (plain file) fails in turn with EIO, ENOSPC and
# EDQUOT, and is then the point of a SIGKILL (strace's fault injection): the
# file keeps its old text or has the new one whole, the messages name the
# error, nothing is left beside it. A small slice of test/campaign/save_inject.py.
args: -G quit -c q
skip-unless: strace -o /dev/null true
--- check
python3 @SRC@/test/campaign/save_inject.py --kovra @KOVRA@ --kinds plain --lines 150 >out || { cat out; exit 1; }
