# A small slice of the kill campaign (test/campaign/session_kill.py): kills
# at random moments of a script of edits, each recovery exactly the state
# after the last edit that completed, and each undo the state before.
args: -G quit -c q
--- check
python3 @SRC@/test/campaign/session_kill.py --kovra @KOVRA@ --trials 9 --size 150000 --edits 100 --jobs 2 --seed 3
