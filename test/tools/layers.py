#!/usr/bin/env python3
"""Checks that the lower layers include no upper ones.

Each source file's quoted #include lines name "module/header.hh"; a module
may not include the modules listed against it below. The interface folders
under gui/ are reached only through gui/gui.hh.
"""
import os
import re
import sys

UPPER = {"vi", "window", "draw", "display", "tags", "lp", "main",
         "gui/termcap", "gui/vio", "gui/open"}
FORBIDDEN = {
    "os": UPPER | {"session", "buffer", "ex", "regexp", "calc", "io", "net", "gui"},
    "session": UPPER | {"buffer", "ex", "regexp", "io", "net", "gui"},
    "buffer": UPPER,
}
INTERFACES = {"gui/termcap", "gui/vio", "gui/open"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def module_of(rel):
    parts = rel.split("/")
    if parts[0] == "gui" and len(parts) > 2:
        return "gui/" + parts[1]
    return parts[0]


def target_of(inc):
    parts = inc.split("/")
    if len(parts) < 2:
        return None
    if parts[0] == "gui" and len(parts) > 2:
        return "gui/" + parts[1]
    return parts[0]


def main():
    src = sys.argv[1]
    bad = []
    for dirpath, _, names in os.walk(src):
        for n in names:
            if not n.endswith((".cc", ".hh")):
                continue
            full = os.path.join(dirpath, n)
            rel = os.path.relpath(full, src)
            mod = module_of(rel)
            with open(full, encoding="utf-8", errors="replace") as f:
                for lineno, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = target_of(m.group(1))
                    if target is None or target == mod:
                        continue
                    if target in FORBIDDEN.get(mod, set()) or (
                            target in INTERFACES and mod not in ("main",)):
                        bad.append(f"{rel}:{lineno}: {mod} must not include {m.group(1)}")
    for b in bad:
        print(b)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
