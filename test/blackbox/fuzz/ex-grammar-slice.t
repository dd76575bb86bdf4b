# A slice of the grammar fuzzing of the whole binary: 300 random ex scripts
# over every command (test/fuzz/exgrammar.py, seed 1), each with no
# sanitizer report, no hang and no session file left after a normal exit.
args: -G quit -c q
--- check
python3 @SRC@/test/fuzz/exgrammar.py --kovra @KOVRA@ --scripts 300 --jobs 2 --timeout 60 --keep failures >out || { cat out failures/*.why | head -100; exit 1; }
