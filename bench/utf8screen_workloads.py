#!/usr/bin/env python3
"""Screen workloads on UTF-8 text beside vim: each editor in a real
pseudo-terminal (the harness of tty_workloads.py), in C.UTF-8, on a file of
words whose letters are about a third multi-byte, and on an ASCII file of
the same size for comparison.

  keys       keystroke to screen (the last byte of the answer), the median
             of --runs: l, w, e, b, $, j, x and ~ (each undone), ^F, and in
             the middle of the file j, w, x and dd
  pages      1000 ^F typed at once: seconds and bytes written
  longline   a line of 1 MB, wrapping off: $ then 0, and 200 w at once
  written    every file is written at the end and compared with vim's

    bench/utf8screen_workloads.py --kovra build/kovra [--sizes 1,50] [--runs 5]
                                  [--editors kovra,vim]
"""
import argparse
import os
import shutil
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib  # noqa: E402
import tty_workloads as ttyw  # noqa: E402


# (name, keys, keys that undo them)
KEYS = [("l", "l", "h"), ("w", "w", "b"), ("e", "e", "0"), ("b", "$b", "0"), ("$", "$", "0"),
        ("j", "j", "k"), ("x", "x", "u"), ("~", "~", "u"), ("^F", "\x06", "1G")]
MIDDLE = [("j mid", "j", "k"), ("w mid", "w", "b"), ("x mid", "x", "u"), ("dd mid", "dd", "u")]


def keylatencies(editor, kovra, path, runs, quiet):
    d = os.path.dirname(path)
    ed = ttyw.Editor(ttyw.commandline(editor, kovra, os.path.basename(path)), 80, 24, d, quiet)
    out = {}
    try:
        def measure(table):
            for name, keys, back in table:
                times = []
                for _ in range(runs):
                    times.append(ed.answer(keys)[0])
                    ed.answer(back)
                out[name] = statistics.median(times)

        ed.settle()
        measure(KEYS)
        lines = sum(1 for _ in open(path, "rb"))
        ed.answer("%dG" % (lines // 2))
        measure(MIDDLE)
        t, n = ed.answer("1G" + "\x06" * 1000)
        out["pages"], out["pagebytes"] = t, n
        out["rss"] = ed.rss()
        # an edit by character the written files must agree on
        ed.answer("1G0wx~")
        ed.answer(":w! out.txt\r")
    finally:
        ed.close()
    return out


def longline(editor, kovra, work, quiet):
    d = tempfile.mkdtemp(dir=work)
    words = benchlib.VOCABS["utf8"]
    text = " ".join(words[i % len(words)] for i in range(90000))
    with open(os.path.join(d, "long.txt"), "w", encoding="utf-8") as f:
        f.write(text[: 1_000_000] + "\n")
    ed = ttyw.Editor(ttyw.commandline(editor, kovra, "long.txt"), 80, 24, d, quiet)
    try:
        ed.settle()
        ed.answer(ttyw.NOWRAP[editor])
        dollar = ed.answer("$")[0]
        zero = ed.answer("0")[0]
        words200 = ed.answer("w" * 200)[0]
        return dollar, zero, words200
    finally:
        ed.close()
        shutil.rmtree(d, ignore_errors=True)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--kovra", required=True)
    p.add_argument("--sizes", default="1,50")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--quiet", type=float, default=0.3)
    p.add_argument("--editors", default="kovra,vim")
    a = p.parse_args()
    a.kovra = os.path.abspath(a.kovra)
    editors = [e for e in a.editors.split(",") if e == "kovra" or shutil.which(e)]
    work = tempfile.mkdtemp(prefix="kovra-utf8bench-")
    try:
        for mb in [float(s) for s in a.sizes.split(",")]:
            res = {}
            for text in ("ascii", "utf8"):
                for e in editors:
                    d = tempfile.mkdtemp(dir=work)
                    path = os.path.join(d, "f.txt")
                    benchlib.makewords(path, mb, text)
                    r = keylatencies(e, a.kovra, path, a.runs, a.quiet)
                    r["digest"] = benchlib.digest(os.path.join(d, "out.txt"))
                    res[(e, text)] = r
                    shutil.rmtree(d, ignore_errors=True)
            print("latency in ms, %g MB of words (UTF-8: %.0f %% of letters multi-byte)"
                  % (mb, 100 * multishare(work, mb)))
            cols = [(e, t) for t in ("ascii", "utf8") for e in editors]
            print("  %-10s" % "key" + "".join("%14s" % ("%s %s" % c) for c in cols))
            for name, _k, _b in KEYS + MIDDLE:
                print("  %-10s" % name + "".join("%14.1f" % (res[c][name] * 1000) for c in cols))
            print("  %-10s" % "1000 ^F s" + "".join("%14.2f" % res[c]["pages"] for c in cols))
            print("  %-10s" % "^F bytes" + "".join("%14d" % res[c]["pagebytes"] for c in cols))
            print("  %-10s" % "rss MiB" + "".join("%14d" % res[c]["rss"] for c in cols))
            if "vim" in editors:
                for t in ("ascii", "utf8"):
                    same = res[("kovra", t)]["digest"] == res[("vim", t)]["digest"]
                    print("  written %s file: %s" % (t, "same as vim's" if same else "DIFFERS from vim's"))
        print("a line of 1 MB, nowrap: ms for $, 0, and 200 w typed at once")
        for e in editors:
            print("  %-8s" % e + "".join("%10.1f" % (t * 1000) for t in longline(e, a.kovra, work, a.quiet)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def multishare(work, mb):
    d = tempfile.mkdtemp(dir=work)
    path = os.path.join(d, "f.txt")
    benchlib.makewords(path, min(mb, 1), "utf8")
    share = benchlib.multibyteshare(path)
    shutil.rmtree(d, ignore_errors=True)
    return share


if __name__ == "__main__":
    main()
