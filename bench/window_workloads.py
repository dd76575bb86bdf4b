#!/usr/bin/env python3
"""Window workloads for kovra and vim in a real pseudo-terminal (TERM=xterm,
decoded by libvterm), with the harness of bench/tty_workloads.py.

  bytes      the bytes written for ^E, ^F and a deleted line (:d) in the upper
             of two windows made with :split, at 80x24 and 200x60, on lines
             of different words
  split      the time from :split (and from :q of the new window) to the last
             byte of the answer, on files of --sizes megabytes

Each time is the median of --runs runs.

    bench/window_workloads.py --kovra build/kovra [--sizes 1,50] [--runs 5]
                              [--only bytes,split] [--editors kovra,vim]
"""
import argparse
import os
import shutil
import statistics
import tempfile
import tty_workloads as tw


EDITS = [("^E", "\x05"), ("^F", "\x06"), (":d", ":d\r")]

WORDS = ("alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima "
         "mike november oscar papa quebec romeo sierra tango uniform victor").split()


def textfile(path, lines):
    """Lines of different words and lengths, so that a drawing cannot reuse
    most of a row that shows another line."""
    with open(path, "w") as f:
        for n in range(lines):
            words = [WORDS[(n * 7 + k * 5) % len(WORDS)] for k in range(3 + n % 9)]
            f.write(" ".join(words) + "\n")


def bytesfor(editor, kovra, work, size, keys, quiet):
    cols, rows = size
    d = tempfile.mkdtemp(dir=work)
    textfile(os.path.join(d, "f.txt"), 400)
    ed = tw.Editor(tw.commandline(editor, kovra, "f.txt"), cols, rows, d, quiet)
    try:
        ed.settle()
        ed.answer(":split\r")
        ed.answer("%dG" % (rows // 4)) # the middle of the upper window
        return ed.answer(keys)[1]
    finally:
        ed.close()
        shutil.rmtree(d, ignore_errors=True)


def splittimes(editor, kovra, work, mb, runs, quiet):
    d = tempfile.mkdtemp(dir=work)
    tw.makefile(os.path.join(d, "f.txt"), mb)
    ed = tw.Editor(tw.commandline(editor, kovra, "f.txt"), 80, 24, d, quiet)
    try:
        ed.settle()
        ed.answer("G") # the end of the file: nothing near the start helps
        splits, quits = [], []
        for _ in range(runs):
            splits.append(ed.answer(":split\r")[0])
            quits.append(ed.answer(":q\r")[0])
        return statistics.median(splits), statistics.median(quits), ed.rss()
    finally:
        ed.close()
        shutil.rmtree(d, ignore_errors=True)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--kovra", required=True)
    p.add_argument("--sizes", default="1,50")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--quiet", type=float, default=0.3)
    p.add_argument("--only", default="bytes,split")
    p.add_argument("--editors", default="kovra,vim")
    a = p.parse_args()
    a.kovra = os.path.abspath(a.kovra)
    editors = [e for e in a.editors.split(",") if e == "kovra" or shutil.which(e)]
    only = set(a.only.split(","))
    work = tempfile.mkdtemp(prefix="kovra-winbench-")
    try:
        if "bytes" in only:
            for size in [(80, 24), (200, 60)]:
                print("bytes written in the upper of two windows at %dx%d" % size)
                print("  %-10s" % "edit" + "".join("%10s" % e for e in editors))
                for what, keys in EDITS:
                    row = [statistics.median(bytesfor(e, a.kovra, work, size, keys, a.quiet)
                                             for _ in range(a.runs)) for e in editors]
                    print("  %-10s" % what + "".join("%10d" % n for n in row))
        if "split" in only:
            print(":split and :q at the end of the file: ms, and the peak RSS in MiB")
            print("  %-8s %-8s %8s %8s %8s" % ("size", "editor", ":split", ":q", "rss"))
            for mb in [float(s) for s in a.sizes.split(",")]:
                for e in editors:
                    sp, q, rss = splittimes(e, a.kovra, work, mb, a.runs, a.quiet)
                    print("  %-8s %-8s %8.1f %8.1f %8d" % ("%g MB" % mb, e, sp * 1000, q * 1000, rss))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
