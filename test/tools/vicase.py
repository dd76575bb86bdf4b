#!/usr/bin/env python3
"""Feeds the vi cases of one file (the format of test/vicases/README.md) to
kovra and to a peer, vim or nvi, in a real terminal, and compares the text
each leaves and where its cursor ends.

    vicase.py --kovra BUILD/kovra --peer vim|nvi [--slow] [--only NAME] FILE.cases

Every case runs in a fresh directory with the start text in a file "f", at
the case's size with TERM=xterm: the cursor is put at the case's start
("LG" and "C|"), the settings are typed as ":set" commands, then the keys as
they stand. Afterwards the runner types <Esc> (waiting, with kovra, until the bell or the
command-mode cursor says it was taken), writes the text to a file,
inserts a marker byte (^A, quoted with ^V) at the cursor with "i" and writes
again: the marker's place is the cursor, so the cursor is compared as a line
and a byte column of the text, whatever the screen showed.

Judged: kovra's text and cursor against the case's "want" and "cursor"
lines (the text must stay as it was without "want"); the peer's the same
way, unless the case says "differs PEER: REASON", when the peer's result is
only shown. Messages and bells are the in-process run's to check (the keys
of the runner's own epilogue would mix with them here). Exit status 77 when
the peer is not installed.
"""
import argparse
import importlib.util
import os
import re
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


def vinotation(text):
    """A "~" text line: vi notation into the bytes it stands for."""
    out = ""
    for kind, value in tty.keybytes(text, None):
        if kind != "raw":
            raise SystemExit("a text line cannot hold a cursor key: %r" % text)
        out += value.decode("latin-1")
    return out


def readcases(path):
    cases = []
    case = None
    block = None
    for line in open(path, encoding="utf-8").read().split("\n"):
        if line.startswith("#"):
            continue
        if block is not None and (line.startswith("|") or line.startswith("~ ")):
            text = line[2:] if line.startswith("| ") or line.startswith("~ ") else ""
            if line.startswith("~ "):
                text = vinotation(text)
            case[block] += text + "\n"
            continue
        block = None
        if not line.strip():
            continue
        word, _, rest = line.partition(" ")
        if word == "case":
            case = {"name": rest.strip(), "set": [], "size": (24, 80), "text": "",
                    "start": (1, 1), "keys": "", "want": None, "cursor": None, "differs": {}}
            cases.append(case)
        elif case is None:
            raise SystemExit("%s: %r before the first case" % (path, line))
        elif word == "set":
            case["set"].append(rest)
        elif word == "size":
            r, c = rest.split("x")
            case["size"] = (int(r), int(c))
        elif word in ("text", "want"):
            block = word
            case[word] = ""
        elif word in ("start", "cursor"):
            line_, col = rest.split()
            case[word] = (int(line_), int(col))
        elif word == "keys":
            case["keys"] += rest
        elif word == "differs":
            peer, _, why = rest.partition(":")
            case["differs"][peer.strip()] = why.strip()
        elif word in ("message", "fails"):
            pass  # checked by the in-process run
        else:
            raise SystemExit("%s: unknown line %r" % (path, line))
    return cases


class Args:
    def __init__(self, kovra, slow):
        self.kovra, self.slow, self.snapshot, self.record = kovra, slow, False, None


def send(run, keys):
    for kind, value in tty.keybytes(keys, run.term):
        if kind == "raw":
            os.write(run.fd, value)
        else:
            run.term.key(value)


def settle(run, editor):
    """<Esc>, and for kovra the wait until it has taken it: kovra drops the
    keys typed after a failing command (an Escape in command mode) when they
    come in the same read, so the epilogue waits for the bell or for the
    command-mode cursor shape that says the Escape was handled."""
    while run.pump(0):
        pass
    mark = len(run.output)
    send(run, "<Esc>")
    if editor == "kovra":
        run.until(lambda: b"\a" in run.output[mark:] or b"\x1b[?12;25h" in run.output[mark:],
                  "escape")


def waitfile(run, name):
    """Until the editor has written the file whole (every line ended)."""
    def written():
        if not os.path.exists(name):
            return False
        data = open(name, "rb").read()
        return data == b"" or data.endswith(b"\n")
    return run.until(written, "file")


def runeditor(editor, case, args):
    """(text, (line, column)) the editor leaves; None for what it never wrote."""
    d = tempfile.mkdtemp(prefix="kovra-vicase-")
    run = None
    try:
        with open(os.path.join(d, "f"), "w", encoding="latin-1") as f:
            f.write(case["text"])
        run = tty.Run(Args(args.kovra, args.slow), d)
        run.rows, run.cols = case["size"]
        os.makedirs(run.env["HOME"])
        os.makedirs(run.env["SESSIONPATH"])
        run.start(COMMANDS[editor](args.kovra))
        # Typed only once kovra shows its first cursor: keys typed ahead of
        # its raw mode would be taken by the terminal's line editing.
        if editor == "kovra":
            run.until(lambda: b"\x1b[?12;25h" in run.output, "start")
        for s in case["set"]:
            send(run, ":set %s<CR>" % s)
        line, col = case["start"]
        send(run, "%dG%d|" % (line, col))
        send(run, case["keys"])
        settle(run, editor)
        send(run, ":w! before<CR>")
        if not waitfile(run, os.path.join(d, "before")):
            cells, cursor = run.term.cells()
            print("%s never wrote the text; its screen:" % editor)
            print("\n".join("    " + r for r in tty.formatscreen(cells, cursor)))
            return None, None
        send(run, "i<C-v>" + MARK)
        settle(run, editor)
        send(run, ":w! after<CR>")
        waitfile(run, os.path.join(d, "after"))
        text = open(os.path.join(d, "before"), encoding="latin-1").read()
        cursor = None
        if os.path.exists(os.path.join(d, "after")):
            marked = open(os.path.join(d, "after"), encoding="latin-1").read()
            at = marked.find(MARK)
            if at >= 0:
                cursor = (marked.count("\n", 0, at) + 1, at - (marked.rfind("\n", 0, at) + 1) + 1)
        send(run, ":q!<CR>")
        run.until(lambda: (run.reap(False), run.status is not None)[1], "exit")
        return text, cursor
    finally:
        if run:
            tty.stop(run)
        shutil.rmtree(d, ignore_errors=True)


def judge(who, case, got):
    text, cursor = got
    want = case["want"] if case["want"] is not None else case["text"]
    bad = []
    if text != want:
        bad.append("%s's text is %r, wanted %r" % (who, text, want))
    if case["cursor"] is not None and cursor != case["cursor"]:
        bad.append("%s's cursor is %s, wanted %s" % (who, cursor, case["cursor"]))
    return bad


def main():
    p = argparse.ArgumentParser(description="run the vi cases of one file in a terminal")
    p.add_argument("--kovra", required=True)
    p.add_argument("--peer", required=True, choices=["vim", "nvi"])
    p.add_argument("--slow", action="store_true")
    p.add_argument("--only", help="run only the case of this name")
    p.add_argument("cases")
    args = p.parse_args()
    args.kovra = os.path.abspath(args.kovra)
    if tty.loadvterm() is None:
        print("SKIP: libvterm is not installed")
        return SKIP
    if not shutil.which(args.peer):
        print("SKIP: %s is not installed" % args.peer)
        return SKIP
    failed = 0
    cases = [c for c in readcases(args.cases) if not args.only or c["name"] == args.only]
    for case in cases:
        bad = judge("kovra", case, runeditor("kovra", case, args))
        peer = runeditor(args.peer, case, args)
        if args.peer in case["differs"]:
            print("%s: %s differs on purpose (%s): text %r, cursor %s"
                  % (case["name"], args.peer, case["differs"][args.peer], peer[0], peer[1]))
        else:
            bad += judge(args.peer, case, peer)
        for b in bad:
            print("FAIL %s: %s" % (case["name"], b))
        failed += bool(bad)
    print("%d passed, %d failed" % (len(cases) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
