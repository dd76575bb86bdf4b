#!/usr/bin/env python3
"""Feeds one vi case to kovra and to a peer (vim or nvi) in a real terminal
and compares the text they leave and where their cursor ends.

    vicase.py --kovra BUILD/kovra --peer vim|nvi|none [--slow] CASE

A case is a text file of lines; "#" starts a comment line:

    in <<WORD          the file edited, up to the line WORD
    cursor LINE COL    where the cursor starts (1-based; default 1 1)
    keys TEXT          the keys, in the vi notation of test/tools/tty.py
                       (<Esc>, <CR>, <C-x>, <lt>, ...); several lines add up
    text <<WORD        the text expected afterwards (when absent the peers'
                       agreed result is the expectation)
    cursor-after LINE COL   the cursor expected afterwards
    message TEXT       kovra's status row shows TEXT afterwards
    differs PEER REASON    a deliberate difference: the peer's result is
                       shown but not judged (PEER is vim, nvi or both)
    peers vim nvi      the peers the case is meant for (default both)

The editors run at 80x24 with TERM=xterm. After the keys the runner types
<Esc>, writes the text to one file, inserts a marker byte (^A, quoted with
^V) at the cursor with "i", and writes again: the marker's place is the cursor, so the cursor is
compared as a line and a column of the text, whatever the screen showed.
Exit status 77 when the peer is not installed or the case is not meant for it.
"""
import argparse
import importlib.util
import os
import shutil
import sys
import tempfile

SKIP = 77
MARK = "\x01"


def loadharness():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tty.py")
    spec = importlib.util.spec_from_file_location("kovratty", path)
    mod = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(mod)
    return mod


tty = loadharness()

COMMANDS = {
    "kovra": lambda kovra: [kovra, "f"],
    "vim": lambda _: ["vim", "-u", "NONE", "-N", "-i", "NONE", "-n", "f"],
    "nvi": lambda _: ["nvi", "f"],
}


def readcase(path):
    case = {"in": "", "cursor": (1, 1), "keys": "", "text": None, "after": None,
            "message": None, "differs": {}, "peers": ["vim", "nvi"]}
    lines = open(path, encoding="utf-8").read().split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        i += 1
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        word, _, rest = line.partition(" ")
        if word in ("in", "text"):
            end = rest.strip()[2:]
            body = []
            while i < len(lines) and lines[i] != end:
                body.append(lines[i])
                i += 1
            i += 1
            case[word] = "".join(b + "\n" for b in body)
        elif word in ("cursor", "cursor-after"):
            line_, col = rest.split()
            case["cursor" if word == "cursor" else "after"] = (int(line_), int(col))
        elif word == "keys":
            case["keys"] += rest
        elif word == "message":
            case["message"] = rest
        elif word == "differs":
            peer, _, why = rest.partition(" ")
            for p in (["vim", "nvi"] if peer == "both" else [peer]):
                case["differs"][p] = why
        elif word == "peers":
            case["peers"] = rest.split()
        else:
            raise SystemExit("%s: unknown line %r" % (path, line))
    return case


class Args:
    def __init__(self, kovra, slow):
        self.kovra, self.slow, self.snapshot, self.record = kovra, slow, False, None


def runeditor(editor, case, args):
    """(text, (line, column), status row) the editor leaves."""
    d = tempfile.mkdtemp(prefix="kovra-vicase-")
    try:
        with open(os.path.join(d, "f"), "w", encoding="utf-8") as f:
            f.write(case["in"])
        run = tty.Run(Args(args.kovra, args.slow), d)
        os.makedirs(run.env["HOME"])
        os.makedirs(run.env["SESSIONPATH"])
        run.start(COMMANDS[editor](args.kovra))
        line, col = case["cursor"]
        # The editor is ready once it shows the file's first line.
        first = case["in"].split("\n")[0][:20]
        run.until(lambda: first in "".join(ch for ch, _ in run.term.cells()[0][0]), "start")
        send(run, "%dG%d|" % (line, col))
        send(run, case["keys"])
        send(run, "<Esc>:w! before<CR>")
        waitfile(run, os.path.join(d, "before"))
        status = "".join(ch for ch, _ in run.term.cells()[0][-1]).rstrip()
        send(run, "i<C-v>" + MARK + "<Esc>:w! after<CR>")
        waitfile(run, os.path.join(d, "after"))
        text = open(os.path.join(d, "before"), encoding="utf-8", errors="surrogateescape").read()
        marked = open(os.path.join(d, "after"), encoding="utf-8", errors="surrogateescape").read()
        at = marked.find(MARK)
        cursor = None
        if at >= 0:
            lineno = marked.count("\n", 0, at) + 1
            column = at - (marked.rfind("\n", 0, at) + 1) + 1
            cursor = (lineno, column)
        send(run, ":q!<CR>")
        run.until(lambda: (run.reap(False), run.status is not None)[1], "exit")
        tty.stop(run)
        return text, cursor, status
    finally:
        shutil.rmtree(d, ignore_errors=True)


def send(run, keys):
    for kind, value in tty.keybytes(keys, run.term):
        if kind == "raw":
            os.write(run.fd, value)
        else:
            run.term.key(value)


def waitfile(run, name):
    """Until the editor has written the file whole (every line ended)."""
    def written():
        if not os.path.exists(name):
            return False
        data = open(name, "rb").read()
        return data == b"" or data.endswith(b"\n")
    run.until(written, "file")


def main():
    p = argparse.ArgumentParser(description="run one vi case")
    p.add_argument("--kovra", required=True)
    p.add_argument("--peer", required=True, choices=["vim", "nvi", "none"])
    p.add_argument("--slow", action="store_true")
    p.add_argument("case")
    args = p.parse_args()
    args.kovra = os.path.abspath(args.kovra)
    case = readcase(args.case)
    if tty.loadvterm() is None:
        print("SKIP: libvterm is not installed")
        return SKIP
    if args.peer != "none" and (args.peer not in case["peers"] or not shutil.which(args.peer)):
        print("SKIP: the case is not for %s, or it is not installed" % args.peer)
        return SKIP
    failures = []
    k = runeditor("kovra", case, args)
    p_ = runeditor(args.peer, case, args) if args.peer != "none" else None
    want_text = case["text"] if case["text"] is not None else (p_[0] if p_ else None)
    want_cursor = case["after"] if case["after"] is not None else (p_[1] if p_ else None)
    if want_text is not None and k[0] != want_text:
        failures.append("kovra's text:\n%s\nexpected:\n%s" % (k[0], want_text))
    if want_cursor is not None and k[1] != want_cursor:
        failures.append("kovra's cursor %s, expected %s" % (k[1], want_cursor))
    if case["message"] is not None and case["message"] not in k[2]:
        failures.append("kovra's status row %r lacks %r" % (k[2], case["message"]))
    if p_ and args.peer not in case["differs"]:
        if case["text"] is not None and p_[0] != case["text"]:
            failures.append("%s's text differs from the expected one:\n%s" % (args.peer, p_[0]))
        if case["after"] is not None and p_[1] != case["after"]:
            failures.append("%s's cursor %s, expected %s" % (args.peer, p_[1], case["after"]))
    elif p_:
        print("%s differs on purpose (%s): text %r cursor %s" %
              (args.peer, case["differs"][args.peer], p_[0], p_[1]))
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
