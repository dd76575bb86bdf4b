# The write campaign's slice without sync (test/campaign/session_inject.py):
# commit records are stored through a mapping, not written, so where they
# fall comes from a traced run with sync set; SIGKILL, EIO and ENOSPC at a
# handful of the block writes, each recovery the last commit that completed.
args: -G quit -c q
skip-unless: strace -qq -o /dev/null true
--- check
python3 @SRC@/test/campaign/session_inject.py --kovra @KOVRA@ --edits 12 --size 60000 --limit 8 --jobs 2
