#!/usr/bin/env python3
"""Terminal workloads for kovra, vim and nvi in one harness: each editor runs
in a real pseudo-terminal (TERM=xterm) whose output is decoded by libvterm,
as in the terminal tests (test/tools/tty.py).

  bytes      the bytes written for one edit or move mid-screen, at 80x24 and
             200x60: x, r, J, :d, ^E, ^F, j, and a sideways scroll ($ on a
             long line with wrapping off)
  latency    keystroke to screen (the last byte of the editor's answer) for
             j, x, G, ^F and /pattern on files of --sizes megabytes, and for
             j, x and dd in the middle of the file
  pages      1000 ^F typed at once through the largest file: time and bytes
  rss        peak resident set size after loading each file and paging

An editor's answer is over when it has written nothing for --quiet seconds
(0.3 by default); the latency is measured to the last byte of the answer.
Each figure is the median of --runs runs.

    bench/tty_workloads.py --kovra build/kovra [--sizes 1,50] [--runs 5]
                           [--only bytes,latency] [--editors kovra,vim,nvi]
"""
import argparse
import os
import select
import shutil
import statistics
import struct
import sys
import tempfile
import time

import fcntl
import importlib.util
import termios


def loadharness():
    """The terminal case runner, for its emulator (not the standard tty module)."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "test", "tools", "tty.py")
    spec = importlib.util.spec_from_file_location("kovratty", path)
    mod = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(mod)
    return mod


ttyharness = loadharness()


def commandline(editor, kovra, name):
    if editor == "kovra":
        return [kovra, name]
    if editor == "vim":
        return ["vim", "-u", "NONE", "-N", "-i", "NONE", "--noplugin", name]
    return ["nvi", name]


# The same keys mean the same thing to all three editors, except the option
# that turns wrapping off.
NOWRAP = {"kovra": ":set nowrap\r", "vim": ":set nowrap\r", "nvi": ":set leftright\r"}


class Editor:
    def __init__(self, argv, cols, rows, cwd, quiet):
        self.lib = ttyharness.loadvterm()
        if self.lib is None:
            sys.exit("libvterm is not installed (scripts/deps test)")
        self.quiet = quiet
        self.term = ttyharness.Terminal(self.lib, cols, rows, self.reply)
        self.fd = None
        env = {"PATH": os.environ["PATH"], "TERM": "xterm", "HOME": cwd, "LANG": "C.UTF-8",
               "SESSIONPATH": cwd}
        pid, fd = os.forkpty()
        if pid == 0:
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
                os.chdir(cwd)
                os.execvpe(argv[0], argv, env)
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd
        self.written = 0

    def reply(self, data):
        if self.fd is not None:
            os.write(self.fd, data)

    def settle(self, limit=120.0):
        """Reads until the editor is quiet; the time of the last byte read."""
        last = time.monotonic()
        deadline = last + limit
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.fd], [], [], self.quiet)
            if not ready:
                break
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                data = b""
            if not data:
                break
            last = time.monotonic()
            self.written += len(data)
            self.term.feed(data)
        return last

    def answer(self, keys):
        """Types keys; (seconds to the last byte of the answer, bytes)."""
        before = self.written
        start = time.monotonic()
        os.write(self.fd, keys.encode("latin-1"))
        last = self.settle()
        return max(0.0, last - start), self.written - before

    def rss(self):
        with open("/proc/%d/status" % self.pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) // 1024
        return 0

    def close(self):
        try:
            os.kill(self.pid, 9)
            os.waitpid(self.pid, 0)
        except OSError:
            pass
        os.close(self.fd)


def makefile(path, megabytes):
    line = "%07d the quick brown fox jumps over the lazy dog, pattern-free\n"
    with open(path, "w") as f:
        n = 0
        size = 0
        while size < megabytes * 1_000_000:
            text = line % n
            if n == 40:
                text = "x" * 300 + "\n"  # the long line of the sideways scroll
            f.write(text)
            size += len(text)
            n += 1
        f.write("the target line with findme in it\n")


EDITS = [("x", "x"), ("r", "rZ"), ("J", "J"), (":d", ":d\r"), ("^E", "\x05"),
         ("^F", "\x06"), ("j", "j"), ("sideways", None)]


def bytesfor(editor, kovra, work, size, what, keys, quiet):
    cols, rows = size
    d = tempfile.mkdtemp(dir=work)
    makefile(os.path.join(d, "f.txt"), 0.02)
    ed = Editor(commandline(editor, kovra, "f.txt"), cols, rows, d, quiet)
    try:
        ed.settle()
        if keys is None:  # sideways: to the long line, wrapping off, then $
            ed.answer(NOWRAP[editor])
            ed.answer("41G")
            keys = "$"
        else:
            ed.answer("%dG" % (rows // 2))
        return ed.answer(keys)[1]
    finally:
        ed.close()
        shutil.rmtree(d, ignore_errors=True)


def latencies(editor, kovra, work, mb, runs, quiet):
    d = tempfile.mkdtemp(dir=work)
    makefile(os.path.join(d, "f.txt"), mb)
    out = {}
    ed = Editor(commandline(editor, kovra, "f.txt"), 80, 24, d, quiet)
    try:
        ed.settle()
        # the same keys at the top and in the middle of the file, where an
        # edit has half the text after it
        middle = "%dG" % (int(mb * 1_000_000) // 61 // 2)
        for name, keys, back in [("j", "j", "k"), ("x", "x", "u"), ("G", "G", "1G"),
                                 ("^F", "\x06", "1G"), ("/pattern", "/findme\r", "1G"),
                                 ("mid", middle, None), ("j mid", "j", "k"), ("x mid", "x", "u"),
                                 ("dd mid", "dd", "u")]:
            if back is None:
                ed.answer(keys)
                continue
            times = []
            for _ in range(runs):
                times.append(ed.answer(keys)[0])
                ed.answer(back)
            out[name] = statistics.median(times)
        out["rss"] = ed.rss()
    finally:
        ed.close()
        shutil.rmtree(d, ignore_errors=True)
    return out


def pages(editor, kovra, work, mb, quiet):
    d = tempfile.mkdtemp(dir=work)
    makefile(os.path.join(d, "f.txt"), mb)
    ed = Editor(commandline(editor, kovra, "f.txt"), 80, 24, d, quiet)
    try:
        ed.settle()
        t, n = ed.answer("\x06" * 1000)
        return t, n, ed.rss()
    finally:
        ed.close()
        shutil.rmtree(d, ignore_errors=True)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--kovra", required=True)
    p.add_argument("--sizes", default="1,50")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--quiet", type=float, default=0.3)
    p.add_argument("--only", default="bytes,latency,pages")
    p.add_argument("--editors", default="kovra,vim,nvi")
    a = p.parse_args()
    a.kovra = os.path.abspath(a.kovra)
    editors = [e for e in a.editors.split(",") if e == "kovra" or shutil.which(e)]
    only = set(a.only.split(","))
    sizes = [float(s) for s in a.sizes.split(",")]
    work = tempfile.mkdtemp(prefix="kovra-ttybench-")
    try:
        if "bytes" in only:
            for size in [(80, 24), (200, 60)]:
                print("bytes written at %dx%d" % size)
                print("  %-10s" % "edit" + "".join("%10s" % e for e in editors))
                for what, keys in EDITS:
                    row = [bytesfor(e, a.kovra, work, size, what, keys, a.quiet) for e in editors]
                    print("  %-10s" % what + "".join("%10d" % n for n in row))
        if "latency" in only:
            for mb in sizes:
                print("latency in ms, %g MB file (peak RSS in MiB)" % mb)
                res = {e: latencies(e, a.kovra, work, mb, a.runs, a.quiet) for e in editors}
                print("  %-10s" % "key" + "".join("%10s" % e for e in editors))
                for k in ["j", "x", "G", "^F", "/pattern", "j mid", "x mid", "dd mid"]:
                    print("  %-10s" % k + "".join("%10.1f" % (res[e][k] * 1000) for e in editors))
                print("  %-10s" % "rss" + "".join("%10d" % res[e]["rss"] for e in editors))
        if "pages" in only:
            mb = max(sizes)
            print("1000 x ^F through %g MB: seconds, bytes, peak RSS MiB" % mb)
            for e in editors:
                t, n, rss = pages(e, a.kovra, work, mb, a.quiet)
                print("  %-8s %8.2f s %10d bytes %6d MiB" % (e, t, n, rss))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
