#!/usr/bin/env python3
"""Input mode and operators at scale for kovra, vim and nvi, each in a real
pseudo-terminal (the harness of bench/tty_workloads.py):

  paste      1 MB of lines typed into input mode at once (as a terminal
             pastes), then Escape and a write: seconds, and whether the
             written file holds exactly the text
  dG-u       dG from the middle of the file, then u
  yG-P       yG from the middle, then P
  >G         >G from the middle
  !Gcat      !Gcat from the middle
  typing     keystroke to screen of one character typed in input mode in
             the middle of the file (median of --runs)

Each figure is the time from the first key to the last byte of the
editor's answer (over after --quiet seconds of silence, --heavyquiet for
the operators over half the file), with the peak resident set size after
the workload.

    bench/input_workloads.py --kovra build/kovra [--sizes 1,50] [--runs 5]
                             [--only paste,dG-u] [--editors kovra,vim,nvi]
"""
import argparse
import os
import select
import shutil
import statistics
import sys
import tempfile
import time
import tty_workloads as tw


def lines(megabytes):
    line = "%07d the quick brown fox jumps over the lazy dog, pattern-free\n"
    out, size, n = [], 0, 0
    while size < megabytes * 1_000_000:
        text = line % n
        out.append(text)
        size += len(text)
        n += 1
    return "".join(out)


def start(editor, kovra, work, text):
    d = tempfile.mkdtemp(dir=work)
    with open(os.path.join(d, "f.txt"), "w") as f:
        f.write(text)
    ed = tw.Editor(tw.commandline(editor, kovra, "f.txt"), 80, 24, d, QUIET)
    ed.settle()
    return ed, d


def typeall(ed, data):
    """Writes data while reading what the editor answers (a pasted text
    larger than the terminal's buffer would otherwise block both sides);
    the seconds to the last byte of the answer."""
    start = time.monotonic()
    view = memoryview(data.encode("latin-1"))
    os.set_blocking(ed.fd, False)  # a write takes what fits, never waits
    try:
        while view:
            ready_r, ready_w, _ = select.select([ed.fd], [ed.fd], [], 10)
            if ready_r:
                try:
                    chunk = os.read(ed.fd, 65536)
                except BlockingIOError:
                    chunk = b""
                ed.written += len(chunk)
                ed.term.feed(chunk)
            if ready_w:
                try:
                    view = view[os.write(ed.fd, view[:4096]):]
                except BlockingIOError:
                    pass
    finally:
        os.set_blocking(ed.fd, True)
    return ed.settle() - start


def waitfor(path, want, limit=300):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if os.path.exists(path) and os.path.getsize(path) >= len(want):
            return open(path).read() == want
        time.sleep(0.05)
    return False


def paste(editor, kovra, work):
    ed, d = start(editor, kovra, work, "end\n")
    try:
        text = lines(1)
        # typed text: no autoindent, no wrapping, as every peer starts
        t = typeall(ed, "i" + text + "\x1b")
        ed.answer(":w! out.txt\r")
        return t, waitfor(os.path.join(d, "out.txt"), text + "end\n"), ed.rss()
    finally:
        ed.close()
        shutil.rmtree(d, ignore_errors=True)


def middle(editor, kovra, work, mb, steps, quiet):
    text = lines(mb)
    ed, d = start(editor, kovra, work, text)
    try:
        ed.answer("%dG" % (text.count("\n") // 2))
        # an editor may work for seconds before it writes a byte: the answer
        # is over only after a long silence
        ed.quiet = quiet
        times = [ed.answer(k)[0] for k in steps]
        return times, ed.rss()
    finally:
        ed.close()
        shutil.rmtree(d, ignore_errors=True)


def typing(editor, kovra, work, mb, runs):
    text = lines(mb)
    ed, d = start(editor, kovra, work, text)
    try:
        ed.answer("%dG" % (text.count("\n") // 2))
        ed.answer("i")
        times = [ed.answer(c)[0] for c in "abcdefghijklmnopqrstuvwxyz"[:runs]]
        ed.answer("\x1b")
        return statistics.median(times), ed.rss()
    finally:
        ed.close()
        shutil.rmtree(d, ignore_errors=True)


QUIET = 0.3


def main():
    global QUIET
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--kovra", required=True)
    p.add_argument("--sizes", default="1,50")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--quiet", type=float, default=0.3)
    p.add_argument("--heavyquiet", type=float, default=10.0,
                   help="the silence that ends the answer to dG, yG, P, >G, !Gcat")
    p.add_argument("--only", default="paste,dG-u,yG-P,>G,!Gcat,typing")
    p.add_argument("--editors", default="kovra,vim,nvi")
    a = p.parse_args()
    QUIET = a.quiet
    a.kovra = os.path.abspath(a.kovra)
    editors = [e for e in a.editors.split(",") if e == "kovra" or shutil.which(e)]
    only = a.only.split(",")
    sizes = [float(s) for s in a.sizes.split(",")]
    work = tempfile.mkdtemp(prefix="kovra-inputbench-")
    workloads = {"dG-u": ["dG", "u"], "yG-P": ["yG", "P"], ">G": [">G"], "!Gcat": ["!Gcat\r"]}
    try:
        if "paste" in only:
            print("1 MB pasted into input mode: seconds, text intact, peak RSS MiB")
            for e in editors:
                t, ok, rss = paste(e, a.kovra, work)
                print("  %-8s %8.2f s  %-5s %6d MiB" % (e, t, "yes" if ok else "NO", rss))
        for name in [w for w in only if w in workloads]:
            for mb in sizes:
                print("%s from the middle of %g MB: seconds per step, peak RSS MiB" % (name, mb))
                for e in editors:
                    times, rss = middle(e, a.kovra, work, mb, workloads[name], a.heavyquiet)
                    print("  %-8s " % e + "".join("%8.2f s" % t for t in times) + "  %6d MiB" % rss)
        if "typing" in only:
            for mb in sizes:
                print("a key typed in input mode, %g MB file: ms (peak RSS MiB)" % mb)
                for e in editors:
                    t, rss = typing(e, a.kovra, work, mb, a.runs)
                    print("  %-8s %8.1f ms  %6d MiB" % (e, t * 1000, rss))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
