#!/usr/bin/env python3
"""Feeds the vi cases of one file (the format of test/vicases/README.md) to
editors, kovra, vim or nvi, each in a real terminal, and compares the text
each leaves and where its cursor ends with what the case wants.

    vicase.py --kovra BUILD/kovra [--editor kovra|vim|nvi ...] [--slow]
              [--only NAME] FILE.cases

Every case runs in a fresh directory with the start text in a file "f", at
the case's size with TERM=xterm. Nothing is typed before the editor has put
the terminal in raw mode and waits for a key: keys typed sooner would go
through the line discipline (^R, ^D and ^V vanish, CR becomes NL). Then, in
one go: the settings as ":set" commands; the cursor put at the case's start
by "j", "0" and "l" (they set no mark and count the byte column as the case
does, or its characters in a UTF-8 case; without a "start" line only "0", since vim and nvi start on the first
non-blank, and nothing in an empty buffer, where even a motion would give
kovra's buffer its line); the keys as they stand; and the epilogue: <Esc>,
":w! b", then "r" with a ^A (quoted with ^V) over the cursor's character
and ":w! a" (on an empty line "r" fails, so "i" puts the ^A there and
":w! a2" writes it), and ":q!"; a ^L follows each write. The marker's place in the first of these
files that holds it is the cursor, as a line and a byte column of the text,
whatever the screen showed; "r" neither wraps nor indents.

When the keys end the editor (ZZ, ZQ), the result is what the file "f"
holds, and there is no cursor.

Judged: the text against the case's "want" (the start text without one)
and the cursor against its "cursor" line. Of an editor the case marks with
"differs EDITOR: REASON" the result is only shown (with a note when it
agrees all the same: the reason may be about messages or bells). Messages
and bells are the in-process run's to check: the epilogue's keys would mix
with them here. Exit status 77 when a peer is not installed or libvterm is
missing.
"""
import argparse
import importlib.util
import os
import re
import select
import shutil
import sys
import tempfile
import termios
import time
import unicodedata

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

NAMED = {"Esc": "\x1b", "CR": "\r", "NL": "\n", "BS": "\b", "Tab": "\t", "Space": " ",
         "Del": "\x7f", "Nul": "\x00", "lt": "<", "Bar": "|"}


def vinotation(text):
    """Keys or a "~" text line in vi notation: the bytes they stand for,
    read exactly as the in-process runner reads them."""
    out = ""
    i = 0
    while i < len(text):
        m = re.match(r"<([^>]*)>", text[i:])
        if m:
            name = m.group(1)
            if name in NAMED:
                out += NAMED[name]
                i += m.end()
                continue
            if len(name) == 3 and name[0] in "Cc" and name[1] == "-":
                out += chr(ord(name[2].upper()) & 31)
                i += m.end()
                continue
        out += text[i]
        i += 1
    return out


def readcases(path):
    cases = []
    case = None
    block = None
    for line in open(path, encoding="utf-8").read().split("\n"):
        if not line or line.startswith("#"):
            block = None
            continue
        if line[0] == "|" or line.startswith("~ ") or line == "~":
            if block is None:
                raise SystemExit("%s: a text line outside text or want: %r" % (path, line))
            text = line[2:] if len(line) > 1 and line[1] == " " else line[1:]
            case[block] += (vinotation(text) if line[0] == "~" else text) + "\n"
            continue
        block = None
        word, _, rest = line.partition(" ")
        if word == "case":
            case = {"name": rest.strip(), "set": [], "size": (24, 80), "text": "",
                    "start": None, "keys": "", "want": None, "cursor": None, "differs": {}}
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
            case["keys"] += vinotation(rest)
        elif word == "differs":
            editor, _, why = rest.partition(":")
            case["differs"][editor.strip()] = why.strip()
        elif word == "encoding":
            if rest != "utf-8":
                raise SystemExit("%s: unknown encoding %r" % (path, rest))
            case["utf8"] = True
        elif word in ("message", "fails"):
            pass  # checked by the in-process run
        else:
            raise SystemExit("%s: unknown line %r" % (path, line))
    # Texts and keys go to the editors a byte a character: those of a UTF-8
    # case as their UTF-8 bytes.
    for case in cases:
        case.setdefault("utf8", False)
        if case["utf8"]:
            for key in ("text", "want", "keys"):
                if case[key] is not None:
                    case[key] = case[key].encode("utf-8").decode("latin-1")
    return cases


class Args:
    def __init__(self, kovra, slow):
        self.kovra, self.slow, self.snapshot, self.record = kovra, slow, False, None


def idle(run):
    """The editor waits for a key: the terminal is in raw mode, everything it
    wrote has been read (so the emulator has answered its queries), nothing
    typed is left unread, and it sleeps."""
    if termios.tcgetattr(run.fd)[3] & termios.ICANON:
        return False
    while run.pump(0):
        pass
    if run.fd is None:
        return False
    unread = run.unread()
    try:
        with open("/proc/%d/stat" % run.pid) as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return False
    return unread == 0 and state == "S"


def waitidle(run):
    """Waits until the editor is idle, polling its state (which changes
    without output); False when it ended or the time ran out."""
    deadline = time.monotonic() + run.timeout
    try:
        while time.monotonic() < deadline and run.fd is not None:
            if idle(run):
                return True
            run.pump(0.005)
        return False
    finally:
        # Held open, the slave would hide the program's end from the master.
        if run.slave is not None:
            os.close(run.slave)
            run.slave = None


def typed(run, data):
    """Types the bytes, reading the program's output meanwhile: a terminal's
    input queue is small, and a program blocked on its output reads none."""
    data = data.encode("latin-1")
    while data and run.fd is not None:
        readable, writable, _ = select.select([run.fd], [run.fd], [], run.timeout)
        if readable:
            run.pump(0)
        if writable and run.fd is not None:
            try:
                n = os.write(run.fd, data[:256])
            except OSError:  # the program ended (ZZ) before it read them all
                return
            data = data[n:]


def positioning(case):
    """Keys that put the cursor at the case's start without setting a mark.
    Nothing in an empty buffer, where even a motion would give kovra's buffer
    its line; without a "start" line only "0" (vim and nvi start on the first
    non-blank)."""
    if not case["text"]:
        return ""
    if case["start"] is None:
        return "0"
    line, col = case["start"]
    steps = col - 1
    if case["utf8"]:
        # l steps over characters, a combining mark going with the one before
        before = case["text"].split("\n")[line - 1][:col - 1].encode("latin-1").decode("utf-8")
        steps = sum(1 for ch in before if not unicodedata.combining(ch))
    return ("%dj" % (line - 1) if line > 1 else "") + "0" + ("%dl" % steps if steps > 0 else "")


# Each write is followed by a ^L (a redraw elsewhere): a message too long
# for a small terminal makes nvi prompt, and the prompt takes the next key.
EPILOGUE = ("\x1b:w! b\r\x0c"
            "r\x16" + MARK + ":w! a\r\x0c"
            "i\x16" + MARK + "\x1b:w! a2\r\x0c"
            ":q!\r")


def runeditor(editor, case, args):
    """(text, (line, column) or None, note); text None when the editor gave
    no result (the note says why)."""
    d = tempfile.mkdtemp(prefix="kovra-vicase-")
    run = None
    try:
        with open(os.path.join(d, "f"), "w", encoding="latin-1") as f:
            f.write(case["text"])
        run = tty.Run(Args(args.kovra, args.slow), d)
        run.rows, run.cols = case["size"]
        os.makedirs(run.env["HOME"])
        os.makedirs(run.env["SESSIONPATH"])
        # nvi's recovery files go with the case, even when it has to be killed.
        run.env["EXINIT"] = "set recdir=%s" % os.path.join(d, "recover")
        run.start(COMMANDS[editor](args.kovra))
        if not waitidle(run):
            return None, None, "never waited for a key%s" % screenof(run)
        keys = "".join(":set %s\r" % s for s in case["set"])
        typed(run, keys + positioning(case) + case["keys"] + EPILOGUE)
        if not run.until(lambda: (run.reap(False), run.status is not None)[1], "exit"):
            return None, None, "did not end after the epilogue's :q!%s" % screenof(run)
        files = {}
        for name in ("b", "a", "a2", "f"):
            path = os.path.join(d, name)
            if os.path.exists(path):
                files[name] = open(path, encoding="latin-1").read()
        if "b" not in files:
            if run.status != 0:
                return None, None, "ended with status %s before writing" % run.status
            return files.get("f", ""), None, "ended"
        cursor = None
        for name in ("a", "a2"):
            at = files.get(name, "").find(MARK)
            if at >= 0:
                nl = files[name].rfind("\n", 0, at)
                cursor = (files[name].count("\n", 0, at) + 1, at - nl)
                break
        return files["b"], cursor, None
    finally:
        if run:
            tty.stop(run)
        shutil.rmtree(d, ignore_errors=True)


def screenof(run):
    cells, cursor = run.term.cells()
    return "; its screen:\n" + "\n".join("    " + r for r in tty.formatscreen(cells, cursor, False))


def judge(case, text, cursor, note):
    if text is None:
        return ["no result: " + note]
    want = case["want"] if case["want"] is not None else case["text"]
    bad = []
    if text != want:
        bad.append("text %r, wanted %r" % (text, want))
    if case["cursor"] is not None and note != "ended" and cursor != case["cursor"]:
        bad.append("cursor %s, wanted %s" % (cursor, case["cursor"]))
    return bad


def main():
    p = argparse.ArgumentParser(description="run the vi cases of one file in a terminal")
    p.add_argument("--kovra", required=True)
    p.add_argument("--editor", action="append", choices=sorted(COMMANDS))
    p.add_argument("--slow", action="store_true", help="multiply the time-out (sanitizers)")
    p.add_argument("--only", help="run only the case of this name")
    p.add_argument("cases")
    args = p.parse_args()
    args.kovra = os.path.abspath(args.kovra)
    editors = args.editor or ["kovra"]
    if tty.loadvterm() is None:
        print("SKIP: libvterm is not installed")
        return SKIP
    for e in editors:
        if e != "kovra" and not shutil.which(e):
            print("SKIP: %s is not installed" % e)
            return SKIP
    cases = [c for c in readcases(args.cases) if not args.only or c["name"] == args.only]
    if args.only and not cases:
        raise SystemExit("no case %s in %s" % (args.only, args.cases))
    name = os.path.basename(args.cases)
    failed = 0
    for case in cases:
        bad = []
        for e in editors:
            text, cursor, note = runeditor(e, case, args)
            if e in case["differs"]:
                agrees = not judge(case, text, cursor, note)
                print("%s: %s: %s differs on purpose (%s): text %r, cursor %s%s%s"
                      % (name, case["name"], e, case["differs"][e], text, cursor,
                         " (%s)" % note if note else "",
                         "; AGREES in text and cursor" if agrees else ""))
            else:
                bad += ["%s %s" % (e, b) for b in judge(case, text, cursor, note)]
        for b in bad:
            print("FAIL %s: %s: %s" % (name, case["name"], b))
        failed += bool(bad)
    print("%s: %d passed, %d failed" % (name, len(cases) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
