# The first pass stops at -G: a later --help is an ordinary file name, and
# the quit interface without a -c command reports only the session file.
args: -G quit --help
--- stdout
session=@HOME@/.local/state/kovra/KVR00001.SES
