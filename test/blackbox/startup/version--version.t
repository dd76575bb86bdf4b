args: --version -G quit
--- stdout
kovra 0.1.0
Built from the kovra sources for the kovra developers
This version of kovra is intended to be used only by its developers
It comes with no warranty of any kind
