#!/usr/bin/env python3
"""Runs one terminal case: a program in a real pseudo-terminal whose output is
decoded by a terminal emulator (libvterm, loaded through ctypes), checked
against literal screens, files and exit statuses.

    tty.py --kovra BUILD/kovra [--slow] [--snapshot] [--record FILE] CASE.t

A case is a text file of directives, one a line; "#" starts a comment line.
Each case runs in a fresh temporary directory, which is the program's current
directory; HOME is its "home" subdirectory. The environment is cleared except
for PATH and what the case sets; $KOVRA names the editor under test, for
shell command lines.

    size COLSxROWS         terminal size before "run" (default 80x24)
    term NAME              TERM for the program (default xterm); "term -" unsets it
    env NAME=VALUE         set a variable; "env -NAME" removes it
    file NAME <<WORD       create a file from the lines up to WORD
    sh COMMAND             run a shell command in the case directory first; it
                           must succeed (for tic, chmod, ...). $KOVRA is the binary
    run ARGS...            start the program (shell-quoted words; "kovra" is the
                           editor under test, "vim" and "nvi" run as they are)
    keys TEXT              type keys, in vi notation: <Esc> <CR> <NL> <Tab> <BS>
                           <Space> <lt> <C-x> <Up> <Down> <Left> <Right> <Home>
                           <End> <PgUp> <PgDn> <Insert> <Delete> <F1>..<F12>,
                           <Del> <Nul> <Bar>, <xHH> for a raw byte; anything
                           else (a "<" that starts no key name too) as it stands.
                           Cursor and function keys are sent by the emulator, so
                           they follow the keypad mode the program set
    burst N TEXT           type the keys of TEXT (no cursor or function keys) N
                           times over in one write, as a paste or keys typed
                           ahead of a slow answer arrive ("keys" writes each
                           key by itself)
    screen                 followed by exactly ROWS lines: wait until the screen
                           shows them (see below)
    shows TEXT             wait until some row of the screen is TEXT (trailing
                           blanks aside)
    resize COLSxROWS       change the terminal size (the program gets SIGWINCH)
    signal NAME            send a signal (TERM, HUP, INT, STOP, CONT, KILL, ...)
    idle                   wait until the program has read all it was typed and
                           waits for more keys without a time-out: what it was
                           typed is handled (kovra drops the keys queued behind
                           a failing command)
    wait-busy              wait until the program has read all it was typed and
                           is running (not waiting for input): a long command
                           has begun
    hangup                 close the terminal (the program gets a hang-up)
    cell ROW COL FG BG     wait until the cell (from 0) has these colours: an
                           ANSI colour number, "-" for the terminal's default,
                           or #rrggbb
    mark                   start counting output bytes from here
    bytes OP N             the bytes written since "mark", e.g. "bytes <= 120";
                           waits for the screen of the preceding "screen" first
    no-raw                 the program never wrote a C1 byte (0x80-0x9F) or a
                           control byte other than BS, TAB, LF, CR, BEL, ESC; and
                           every ESC starts a well-formed sequence
    has-bytes TEXT         the output since "mark" contains TEXT (Python escapes,
                           e.g. \\x1b[7m)
    wait-bytes TEXT        wait until the output since "mark" contains TEXT
    lacks-bytes TEXT       the output since "mark" does not contain TEXT
    exit STATUS            wait for the program to end with STATUS
    expect-file NAME <<WORD    the file holds exactly these lines
    no-file NAME           the file does not exist (a glob: "ses/*.SES")
    file-exists NAME       a file of that name (a glob) exists
    skip-unless PROGRAM    report a skip (status 77) unless PROGRAM is on PATH

A screen row holds the row's cells followed by "|" as the right margin. The
cursor is shown by "^" inserted before the cell it is on; a literal "^" or "\\"
in a cell is written "\\^" or "\\\\". After the margin, the cells' fonts may
follow as kovra's font letters, one a cell, trailing "n" left out: "n" normal,
"b" bold, "u" underlined, "i" italic, and the upper-case letter for the reverse
(highlighted) form. Rows without fonts after the margin are not checked for
fonts. A row that is only "..." matches any row.

Waiting never sleeps: output is read as it comes and the screen compared after
each piece, until it matches or the time-out (10 s, times 4 with --slow or
when CI is set) runs out. On failure the expected and actual screens are
printed. --snapshot prints every screen instead of comparing it, after the
output has been quiet for a moment, so an expectation is written by approving
what the program showed. --record writes every byte the program wrote.
"""

import argparse
import ctypes
import fcntl
import glob
import os
import re
import select
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unicodedata

SKIP = 77


# The system calls a program waiting for input sleeps in, by machine: the
# number, and which argument holds the time-out with the value that means
# none (None: the call has no time-out).
WAITCALLS = {
    "x86_64": {"0": (None, 0), "7": (2, 0xFFFFFFFF), "23": (4, 0), "270": (4, 0),
               "271": (2, 0)},
    "aarch64": {"63": (None, 0), "72": (4, 0), "73": (2, 0)},
}


class CaseError(Exception):
    pass


class Reported(CaseError):
    """A failure already printed with its details."""


# ---------------------------------------------------------------- libvterm

class VTermPos(ctypes.Structure):
    _fields_ = [("row", ctypes.c_int), ("col", ctypes.c_int)]


class VTermAttrs(ctypes.Structure):
    _fields_ = [("bold", ctypes.c_uint, 1), ("underline", ctypes.c_uint, 2),
                ("italic", ctypes.c_uint, 1), ("blink", ctypes.c_uint, 1),
                ("reverse", ctypes.c_uint, 1), ("strike", ctypes.c_uint, 1),
                ("font", ctypes.c_uint, 4), ("dwl", ctypes.c_uint, 1),
                ("dhl", ctypes.c_uint, 2)]


class VTermColor(ctypes.Structure):
    _fields_ = [("type", ctypes.c_uint8), ("r", ctypes.c_uint8),
                ("g", ctypes.c_uint8), ("b", ctypes.c_uint8)]


class VTermCell(ctypes.Structure):
    _fields_ = [("chars", ctypes.c_uint32 * 6), ("width", ctypes.c_char),
                ("attrs", VTermAttrs), ("fg", VTermColor), ("bg", VTermColor)]


OUTPUT_CB = ctypes.CFUNCTYPE(None, ctypes.POINTER(ctypes.c_char), ctypes.c_size_t,
                             ctypes.c_void_p)

KEYS = {"Up": 5, "Down": 6, "Left": 7, "Right": 8, "Insert": 9, "Delete": 10,
        "Home": 11, "End": 12, "PgUp": 13, "PgDn": 14}
PLAIN = {"Esc": b"\x1b", "CR": b"\r", "Enter": b"\r", "NL": b"\n", "Tab": b"\t",
         "BS": b"\x08", "Space": b" ", "lt": b"<", "Del": b"\x7f", "Nul": b"\x00", "Bar": b"|"}


def loadvterm():
    for name in ("libvterm.so.0", "libvterm.so"):
        try:
            return ctypes.CDLL(name)
        except OSError:
            pass
    return None


class Terminal:
    """The emulator: bytes in, cells and cursor out; keys become bytes."""

    def __init__(self, lib, cols, rows, reply):
        self.lib = lib
        lib.vterm_new.restype = ctypes.c_void_p
        lib.vterm_obtain_screen.restype = ctypes.c_void_p
        lib.vterm_obtain_state.restype = ctypes.c_void_p
        lib.vterm_obtain_screen.argtypes = [ctypes.c_void_p]
        lib.vterm_obtain_state.argtypes = [ctypes.c_void_p]
        lib.vterm_new.argtypes = [ctypes.c_int, ctypes.c_int]
        lib.vterm_input_write.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]
        for f in ("vterm_screen_reset", "vterm_screen_enable_altscreen", "vterm_set_utf8"):
            getattr(lib, f).argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.vterm_set_size.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        lib.vterm_screen_get_cell.argtypes = [ctypes.c_void_p, VTermPos, ctypes.POINTER(VTermCell)]
        lib.vterm_state_get_cursorpos.argtypes = [ctypes.c_void_p, ctypes.POINTER(VTermPos)]
        lib.vterm_keyboard_key.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        lib.vterm_keyboard_unichar.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_int]
        lib.vterm_output_set_callback.argtypes = [ctypes.c_void_p, OUTPUT_CB, ctypes.c_void_p]
        self.vt = lib.vterm_new(rows, cols)
        lib.vterm_set_utf8(self.vt, 1)
        self.screen = lib.vterm_obtain_screen(self.vt)
        self.state = lib.vterm_obtain_state(self.vt)
        lib.vterm_screen_enable_altscreen(self.screen, 1)
        lib.vterm_screen_reset(self.screen, 1)
        self.cb = OUTPUT_CB(lambda data, n, _user: reply(ctypes.string_at(data, n)))
        lib.vterm_output_set_callback(self.vt, self.cb, None)
        self.cols, self.rows = cols, rows

    def feed(self, data):
        self.lib.vterm_input_write(self.vt, data, len(data))

    def resize(self, cols, rows):
        self.cols, self.rows = cols, rows
        self.lib.vterm_set_size(self.vt, rows, cols)

    def key(self, code):
        self.lib.vterm_keyboard_key(self.vt, code, 0)

    def colors(self, row, col):
        """The cell's foreground and background: an ANSI colour number, "-"
        for the terminal's default, or "#rrggbb"."""
        cell = VTermCell()
        self.lib.vterm_screen_get_cell(self.screen, VTermPos(row, col), ctypes.byref(cell))

        def name(c, default):
            if c.type & default:
                return "-"
            if c.type & 0x01: # indexed: the index is the first byte
                return str(c.r)
            return "#%02x%02x%02x" % (c.r, c.g, c.b)
        return name(cell.fg, 0x02), name(cell.bg, 0x04)

    def cells(self):
        """Rows of (character, font letter), and the cursor (row, column)."""
        out = []
        cell = VTermCell()
        for r in range(self.rows):
            row = []
            for c in range(self.cols):
                self.lib.vterm_screen_get_cell(self.screen, VTermPos(r, c), ctypes.byref(cell))
                ch = celltext(cell)
                a = cell.attrs
                font = "b" if a.bold else "u" if a.underline else "i" if a.italic else "n"
                row.append((ch, font.upper() if a.reverse else font))
            out.append(row)
        pos = VTermPos()
        self.lib.vterm_state_get_cursorpos(self.state, ctypes.byref(pos))
        return out, (pos.row, pos.col)


# ---------------------------------------------------------------- screens

# libvterm's mark of the second cell of a character two cells wide
WIDENEXT = 0xFFFFFFFF


def celltext(cell):
    """A cell's character with the combining marks it holds; "" for the second
    cell of a wide character, which its first cell shows."""
    if cell.chars[0] == WIDENEXT:
        return ""
    if not cell.chars[0]:
        return " "
    text = ""
    for c in cell.chars:
        if not c:
            break
        text += chr(c)
    return text


def addcell(cells, ch):
    """Adds a character of an expected row: a combining mark joins the cell
    before it, a wide character takes the next cell too (as "")."""
    if cells and unicodedata.combining(ch) and cells[-1] != "":
        cells[-1] += ch
    elif unicodedata.east_asian_width(ch) in "WF":
        cells += [ch, ""]
    else:
        cells.append(ch)


def parserow(line):
    """A screen row: (cells, cursor column or None, fonts or None); None for "..."."""
    if line.strip() == "...":
        return None
    cells, cursor, i = [], None, 0
    while i < len(line):
        ch = line[i]
        if ch == "\\" and i + 1 < len(line) and line[i + 1] in "\\^":
            cells.append(line[i + 1])
            i += 2
        elif ch == "^" and cursor is None:
            cursor = len(cells)
            i += 1
        elif ch == "|":
            fonts = line[i + 1:].rstrip()
            return cells, cursor, fonts or None
        else:
            addcell(cells, ch)
            i += 1
    raise CaseError("screen row without its right margin '|': %r" % line)


def formatrow(row, cursorcol, withfonts):
    text = ""
    for c, (ch, _font) in enumerate(row):
        if c == cursorcol:
            text += "^"
        text += "\\" + ch if ch in ("\\", "^") else ch
    text += "|"
    if withfonts:
        fonts = "".join(f for _ch, f in row).rstrip("n")
        text += fonts
    return text


def formatscreen(cells, cursor, withfonts=True):
    return [formatrow(row, cursor[1] if r == cursor[0] else None, withfonts)
            for r, row in enumerate(cells)]


def screenmatches(expected, cells, cursor):
    if len(expected) != len(cells):
        return False
    for r, want in enumerate(expected):
        if want is None:
            continue
        wcells, wcursor, wfonts = want
        if "".join(wcells) != "".join(ch for ch, _f in cells[r]):
            return False
        if (wcursor is not None) != (cursor[0] == r):
            return False
        if wcursor is not None and wcursor != cursor[1]:
            return False
        if wfonts is not None:
            got = "".join(f for _ch, f in cells[r])
            if wfonts.ljust(len(got), "n") != got:
                return False
    return True


# ---------------------------------------------------------------- the case

def keybytes(text, term):
    """Sends the keys of TEXT; cursor and function keys through the emulator."""
    out = []
    i = 0
    while i < len(text):
        m = re.match(r"<([^<> ]+)>", text[i:])
        if not m:
            out.append(("raw", text[i].encode("utf-8")))
            i += 1
            continue
        name = m.group(1)
        i += m.end()
        if name in PLAIN:
            out.append(("raw", PLAIN[name]))
        elif name in KEYS:
            out.append(("key", KEYS[name]))
        elif re.fullmatch(r"F([1-9]|1[0-2])", name):
            out.append(("key", 256 + int(name[1:])))
        elif re.fullmatch(r"C-.", name):
            out.append(("raw", bytes([ord(name[2].upper()) & 0x1f if name[2] != "?" else 0x7f])))
        elif re.fullmatch(r"x[0-9A-Fa-f]{2}", name):
            out.append(("raw", bytes([int(name[1:], 16)])))
        else:  # no key name: the "<" stands for itself
            out.append(("raw", b"<"))
            i -= m.end() - 1
    return out


class Run:
    def __init__(self, args, casedir):
        self.args = args
        self.casedir = casedir
        self.cols, self.rows = 80, 24
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "xterm",
                    "HOME": os.path.join(casedir, "home"), "LANG": "C.UTF-8",
                    "SESSIONPATH": os.path.join(casedir, "ses"), "KOVRA": args.kovra}
        self.pid = None
        self.fd = None
        self.slave = None
        self.status = None
        self.output = bytearray()
        self.markat = 0
        self.term = None
        self.lastscreen = None
        self.record = open(args.record, "wb") if args.record else None
        self.timeout = 10.0 * (4 if args.slow or os.environ.get("CI") else 1)
        self.failures = []
        self.typed = 0 # the program's read count once it has read what was typed

    # ---- the program

    def start(self, words):
        lib = loadvterm()
        if lib is None:
            raise SystemExit(self.skip("libvterm is not installed"))
        words = [self.args.kovra if w == "kovra" else w for w in words]
        self.term = Terminal(lib, self.cols, self.rows, self.reply)
        pid, fd = os.forkpty()
        if pid == 0:
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", self.rows, self.cols, 0, 0))
                os.chdir(self.casedir)
                os.execvpe(words[0], words, self.env)
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd
        self.typed = 0

    def reply(self, data):
        if self.fd is not None:
            self.write(data)

    def write(self, data):
        """Types bytes, counting them for idle()."""
        before = self.readcount()
        os.write(self.fd, data)
        self.typed = max(self.typed, before) + len(data)

    def readcount(self):
        """The bytes the program has read through read() and its kin."""
        try:
            with open("/proc/%d/io" % self.pid) as f:
                for line in f:
                    if line.startswith("rchar:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return 0

    def pump(self, wait):
        """Reads what the program wrote, waiting at most `wait` seconds."""
        if self.fd is None:
            return False
        ready, _, _ = select.select([self.fd], [], [], wait)
        if not ready:
            return False
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            data = b""
        if not data:
            os.close(self.fd)
            self.fd = None
            return False
        self.output += data
        if self.record:
            self.record.write(data)
            self.record.flush()
        self.term.feed(data)
        return True

    def busy(self):
        """The program runs, with nothing typed left unread, and its terminal
        turns the interrupt key into a signal again: a program that takes
        the interrupt key as a key while it reads has finished its read."""
        pending = self.unread()
        with open("/proc/%d/stat" % self.pid) as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        if pending != 0 or state != "R" or self.readcount() < self.typed:
            return False
        attrs = termios.tcgetattr(self.slave)
        return not attrs[3] & termios.ISIG or attrs[6][termios.VINTR] != b"\0"

    def idle(self, timed=False):
        """The program has read all it was typed and waits for more without a
        time-out (a program that waits to see whether a key sequence goes on
        is not idle yet); with timed, a wait with a time-out counts too."""
        # what was typed may still be on its way to the terminal's input
        if self.unread() != 0 or self.readcount() < self.typed:
            return False
        try:
            with open("/proc/%d/syscall" % self.pid) as f:
                call = f.read().split()
        except OSError:
            return False
        waits = WAITCALLS.get(os.uname().machine, {})
        if not call or call[0] not in waits:
            return False
        arg, forever = waits[call[0]]
        return timed or arg is None or int(call[1 + arg], 16) == forever

    def unread(self):
        """How many bytes typed the program has not read yet."""
        if self.slave is None:
            libc = ctypes.CDLL(None)
            libc.ptsname.restype = ctypes.c_char_p
            libc.ptsname.argtypes = [ctypes.c_int]
            self.slave = os.open(libc.ptsname(self.fd), os.O_RDWR | os.O_NOCTTY)
        return struct.unpack("i", fcntl.ioctl(self.slave, termios.FIONREAD, b"\0" * 4))[0]

    def reap(self, block):
        if self.pid is None or self.status is not None:
            return
        pid, st = os.waitpid(self.pid, 0 if block else os.WNOHANG)
        if pid:
            self.status = os.waitstatus_to_exitcode(st)

    def until(self, done, what):
        deadline = time.monotonic() + self.timeout
        while not done():
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            if not self.pump(min(left, 0.2)):
                self.reap(False)
                if self.fd is None and self.status is not None and not done():
                    return False
        return True

    # ---- directives

    def skip(self, why):
        print("SKIP:", why)
        return SKIP

    def screen(self, rows, lineno):
        expected = [parserow(r) for r in rows]
        if self.args.snapshot:
            while self.pump(0.5):
                pass
            cells, cursor = self.term.cells()
            print("screen  # line %d" % lineno)
            print("\n".join(formatscreen(cells, cursor)))
            return
        for e in expected:
            if e is not None and len(e[0]) != self.cols:
                raise CaseError("line %d: a screen row of %d cells on a %d-column terminal"
                                % (lineno, len(e[0]), self.cols))
        if len(expected) != self.rows:
            raise CaseError("line %d: %d screen rows on a %d-row terminal"
                            % (lineno, len(expected), self.rows))
        ok = self.until(lambda: screenmatches(expected, *self.term.cells()), "screen")
        self.lastscreen = lineno
        if not ok:
            cells, cursor = self.term.cells()
            self.fail("line %d: the screen did not become the expected one" % lineno,
                      ["expected:"] + rows + ["actual:"] + formatscreen(cells, cursor))

    def fail(self, what, lines=()):
        self.failures.append(what)
        print("FAIL:", what)
        for line in lines:
            print("    " + line)
        if not self.args.snapshot:
            raise Reported(what)

    def norawcheck(self):
        data = bytes(self.output)
        i = 0
        allowed = {8, 9, 10, 13, 7}
        while i < len(data):
            b = data[i]
            if b == 0x1b:
                m = re.match(rb"\x1b(\[[\x30-\x3f]*[\x20-\x2f]*[\x40-\x7e]|[()][0-9A-Za-z]|[=>78DEHMc]"
                             rb"|\][^\x07\x1b]*(\x07|\x1b\\))", data[i:])
                if not m:
                    self.fail("an ESC that starts no well-formed sequence at output byte %d: %r"
                              % (i, data[i:i + 12]))
                    return
                i += m.end()
                continue
            if (b < 32 and b not in allowed) or b == 127:
                self.fail("control byte 0x%02x written raw at output byte %d" % (b, i))
                return
            if 0x80 <= b <= 0x9f and not self.inutf8(data, i):
                self.fail("C1 byte 0x%02x written raw at output byte %d" % (b, i))
                return
            i += 1

    @staticmethod
    def inutf8(data, i):
        """A continuation byte of a well-formed UTF-8 sequence is no C1 control."""
        j = i
        while j > 0 and i - j < 3 and 0x80 <= data[j - 1] <= 0xbf:
            j -= 1
        if j == 0:
            return False
        lead = data[j - 1]
        need = 1 if 0xc2 <= lead <= 0xdf else 2 if 0xe0 <= lead <= 0xef else 3 if 0xf0 <= lead <= 0xf4 else 0
        return need and i - (j - 1) <= need


def readheredoc(lines, i, word):
    body = []
    while i < len(lines) and lines[i] != word:
        body.append(lines[i])
        i += 1
    if i == len(lines):
        raise CaseError("no closing %s" % word)
    return body, i + 1


def compare(op, a, b):
    return {"<=": a <= b, "<": a < b, ">=": a >= b, ">": a > b, "==": a == b}[op]


def runcase(args, path, casedir):
    lines = open(path, encoding="utf-8").read().split("\n")
    run = Run(args, casedir)
    try:
        return directives(args, run, lines, casedir)
    finally:
        stop(run)


def directives(args, run, lines, casedir):
    os.makedirs(run.env["HOME"])
    os.makedirs(run.env["SESSIONPATH"])
    i = 0
    while i < len(lines):
        lineno = i + 1
        line = lines[i]
        i += 1
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        word, _, rest = line.partition(" ")
        rest = rest.strip()
        if word == "size" or word == "resize":
            m = re.fullmatch(r"(\d+)x(\d+)", rest)
            if not m:
                raise CaseError("line %d: size COLSxROWS" % lineno)
            run.cols, run.rows = int(m.group(1)), int(m.group(2))
            if word == "resize":
                run.term.resize(run.cols, run.rows)
                fcntl.ioctl(run.fd, termios.TIOCSWINSZ, struct.pack("HHHH", run.rows, run.cols, 0, 0))
        elif word == "term":
            if rest == "-":
                run.env.pop("TERM", None)
            else:
                run.env["TERM"] = rest
        elif word == "env":
            if rest.startswith("-"):
                run.env.pop(rest[1:], None)
            else:
                name, _, value = rest.partition("=")
                run.env[name] = value.replace("$CASE", casedir)
        elif word == "skip-unless":
            if not shutil.which(rest):
                return run.skip("%s is not installed" % rest)
        elif word in ("file", "expect-file"):
            m = re.fullmatch(r"(\S+)\s+<<(\S+)", rest)
            if not m:
                raise CaseError("line %d: %s NAME <<WORD" % (lineno, word))
            body, i = readheredoc(lines, i, m.group(2))
            name = os.path.join(casedir, m.group(1))
            text = "".join(b + "\n" for b in body)
            if word == "file":
                os.makedirs(os.path.dirname(name), exist_ok=True)
                with open(name, "w", encoding="utf-8", errors="surrogateescape") as f:
                    f.write(text)
            else:
                run.until(lambda: os.path.exists(name) and readfile(name) == text, "file")
                got = readfile(name) if os.path.exists(name) else None
                if got != text:
                    run.fail("line %d: %s differs" % (lineno, m.group(1)),
                             ["expected:"] + body + ["actual:"] +
                             (got.split("\n") if got is not None else ["(no file)"]))
        elif word == "no-file":
            found = glob.glob(os.path.join(casedir, rest))
            if found:
                run.fail("line %d: %s exists" % (lineno, ", ".join(found)))
        elif word == "sh":
            env = dict(run.env, KOVRA=args.kovra)
            r = subprocess.run(rest, shell=True, cwd=casedir, env=env,
                               capture_output=True, text=True)
            if r.returncode:
                raise CaseError("line %d: %s failed: %s" % (lineno, rest, r.stderr.strip()))
        elif word == "run":
            run.start(shlex.split(rest))
        elif word == "keys":
            for kind, value in keybytes(rest, run.term):
                if kind == "raw":
                    run.write(value)
                else:
                    run.term.key(value)
        elif word == "burst":
            m = re.fullmatch(r"(\d+)\s+(.+)", rest)
            if not m:
                raise CaseError("line %d: burst N TEXT" % lineno)
            keys = keybytes(m.group(2), run.term)
            if any(kind != "raw" for kind, _value in keys):
                raise CaseError("line %d: burst takes no cursor or function keys" % lineno)
            run.write(b"".join(value for _kind, value in keys) * int(m.group(1)))
        elif word == "screen":
            rows = []
            while i < len(lines) and len(rows) < run.rows and \
                    ("|" in lines[i] or lines[i].strip() == "..."):
                rows.append(lines[i])
                i += 1
            run.screen(rows, lineno)
        elif word == "shows":
            def shown():
                cells, _ = run.term.cells()
                return any("".join(ch for ch, _f in row).rstrip() == rest for row in cells)
            if not run.until(shown, "row"):
                cells, cursor = run.term.cells()
                run.fail("line %d: no row shows %r" % (lineno, rest), formatscreen(cells, cursor))
        elif word == "idle":
            if not run.until(run.idle, "idle"):
                run.fail("line %d: the program never waited for input" % lineno)
        elif word == "wait-busy":
            if not run.until(run.busy, "busy"):
                run.fail("line %d: the program never got busy" % lineno)
        elif word == "signal":
            os.kill(run.pid, getattr(signal, "SIG" + rest))
        elif word == "hangup":
            os.close(run.fd)
            run.fd = None
        elif word == "cell":
            words = rest.split()
            if len(words) != 4:
                raise CaseError("line %d: cell ROW COL FG BG" % lineno)
            r, c, want = int(words[0]), int(words[1]), (words[2], words[3])
            if not run.until(lambda: run.term.colors(r, c) == want, "colors"):
                run.fail("line %d: cell %d,%d is %s on %s, wanted %s on %s" %
                         ((lineno, r, c) + run.term.colors(r, c) + want))
        elif word == "mark":
            run.markat = len(run.output)
        elif word == "bytes":
            m = re.fullmatch(r"(<=|<|>=|>|==)\s*(\d+)", rest)
            if not m:
                raise CaseError("line %d: bytes OP N" % lineno)
            n = len(run.output) - run.markat
            print("bytes since mark: %d" % n)
            if not compare(m.group(1), n, int(m.group(2))):
                run.fail("line %d: %d bytes written since mark, wanted %s" % (lineno, n, rest))
        elif word in ("has-bytes", "wait-bytes"):
            want = rest.encode("latin-1").decode("unicode_escape").encode("latin-1")
            if word == "wait-bytes":
                run.until(lambda: want in run.output[run.markat:], "bytes")
            if want not in run.output[run.markat:]:
                run.fail("line %d: the output lacks %r" % (lineno, want))
        elif word == "lacks-bytes":
            unwanted = rest.encode("latin-1").decode("unicode_escape").encode("latin-1")
            if unwanted in run.output[run.markat:]:
                run.fail("line %d: the output holds %r" % (lineno, unwanted))
        elif word == "file-exists":
            if not glob.glob(os.path.join(casedir, rest)):
                run.fail("line %d: no file %s" % (lineno, rest))
        elif word == "no-raw":
            run.norawcheck()
        elif word == "exit":
            ok = run.until(lambda: (run.reap(False), run.status is not None)[1], "exit")
            if not ok:
                cells, cursor = run.term.cells()
                run.fail("line %d: the program did not end" % lineno, formatscreen(cells, cursor))
            elif run.status != int(rest):
                run.fail("line %d: exit status %s, wanted %s" % (lineno, run.status, rest))
        else:
            raise CaseError("line %d: unknown directive %r" % (lineno, word))
    return 1 if run.failures else 0


def stop(run):
    """Ends a program the case left running, so no case leaks a process."""
    if run.pid is not None and run.status is None:
        run.reap(False)
        if run.status is None:
            os.kill(run.pid, signal.SIGKILL)
            run.reap(True)
    if run.fd is not None:
        os.close(run.fd)
        run.fd = None
    if run.slave is not None:
        os.close(run.slave)
        run.slave = None


def readfile(name):
    with open(name, encoding="utf-8", errors="surrogateescape") as f:
        return f.read()


def main():
    p = argparse.ArgumentParser(description="run one terminal case")
    p.add_argument("--kovra", required=True)
    p.add_argument("--slow", action="store_true", help="multiply the time-out (sanitizers)")
    p.add_argument("--snapshot", action="store_true", help="print screens instead of comparing")
    p.add_argument("--record", help="write every byte the program wrote to this file")
    p.add_argument("--keep", action="store_true", help="keep the case directory")
    p.add_argument("case")
    args = p.parse_args()
    args.kovra = os.path.abspath(args.kovra)
    casedir = tempfile.mkdtemp(prefix="kovra-tty-")
    status = 1
    try:
        status = runcase(args, args.case, casedir)
    except Reported:
        status = 1
    except CaseError as e:
        print("FAIL:", e)
        status = 1
    finally:
        if args.keep:
            print("case directory:", casedir)
        else:
            shutil.rmtree(casedir, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
