# A small slice of the write campaign (test/campaign/session_inject.py):
# SIGKILL, EIO and ENOSPC at a handful of the writes to the session file,
# each recovery the state after the last commit that completed, each failed
# write reported with the file's name and the reason.
args: -G quit -c q
skip-unless: strace -qq -o /dev/null true
--- check
python3 @SRC@/test/campaign/session_inject.py --kovra @KOVRA@ --edits 12 --size 60000 --limit 8 --jobs 2 --sync
