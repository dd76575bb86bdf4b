#!/usr/bin/env python3
"""Times the storage workloads on large generated files for kovra, vim and
nvi in one run, with the peak resident set size of each editor:

  load-quit      read the file and quit
  write          read it and write it to another file
  s-word         "%s/word/other/g", then write
  g-pattern-d    "g/pattern/d" (one line in four matches), then write
  search-last    a search from the first line for the last line's text
  delete-undo    "%d", then undo, then write
  append-each    100,000 separate "$a" commands of one line each, then write

Each editor gets the same file and the same ex script; the written files
are compared with vim's. nvi runs only at the sizes given by --nvi-sizes
(it takes minutes beyond 10 MB). Files beyond 10 MB repeat the text of a
10 MB one, so that making them costs little.

    bench/session_workloads.py --kovra build/kovra [--sizes 10,50,1000]
                               [--runs 3] [--only s-word,append-each]
"""
import argparse
import os
import shutil
import sys
import tempfile

from benchlib import makewords
from ex_workloads import editors, measure

LAST = "the very last line of the file\n"
APPENDS = 100_000
WORKLOADS = {
    "load-quit": "q!\n",
    "write": "w! {out}\nq!\n",
    "s-word": "%s/word/other/g\nw! {out}\nq!\n",
    "g-pattern-d": "g/pattern/d\nw! {out}\nq!\n",
    "search-last": "1\n/" + LAST.strip() + "/\nq!\n",
    "delete-undo": "%d\nu\nw! {out}\nq!\n",
    "append-each": "".join(f"$a\nappended line {i}\n.\n" for i in range(APPENDS)) + "w! {out}\nq!\n",
}


def bigfile(path, megabytes, tmp):
    """megabytes of word lines (a 10 MB text repeated), ending in LAST."""
    seed = os.path.join(tmp, "seed10.txt")
    if not os.path.exists(seed):
        makewords(seed, min(megabytes, 10))
    with open(seed, "rb") as f:
        chunk = f.read()
    target = megabytes * 1024 * 1024
    with open(path, "wb") as f:
        n = 0
        while n < target:
            part = chunk[:target - n]
            if len(part) < len(chunk):
                part = part[:part.rfind(b"\n") + 1]
                if not part:  # less than a line to go
                    break
            f.write(part)
            n += len(part)
        f.write(LAST.encode())


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kovra", required=True, help="the kovra binary (optimised build)")
    ap.add_argument("--sizes", default="10,50", help="file sizes in MB, comma separated")
    ap.add_argument("--nvi-sizes", default="10", help="the sizes at which nvi runs too")
    ap.add_argument("--runs", type=int, default=3, help="runs of each (the best counts); 1 beyond 100 MB")
    ap.add_argument("--only", help="run only these workloads, comma separated")
    ap.add_argument("--no-vim", action="store_true", help="leave vim out")
    opts = ap.parse_args()
    opts.kovra = os.path.abspath(opts.kovra)
    sizes = [int(s) for s in opts.sizes.split(",")]
    nvisizes = {int(s) for s in opts.nvi_sizes.split(",") if s}
    names = opts.only.split(",") if opts.only else list(WORKLOADS)
    tmp = tempfile.mkdtemp(prefix="kovra-sesbench-")
    home = os.path.join(tmp, "home")
    os.makedirs(os.path.join(home, ".kovra"))
    os.environ.update(HOME=home, KOVRAPATH=os.path.join(home, ".kovra"), TMPDIR=tmp,
                      SESSIONPATH=tmp)
    try:
        print(f"{'workload':12} {'MB':>4} {'editor':6} {'s':>8} {'MiB':>7} {'/vim':>6}  same-as-vim  status")
        for mb in sizes:
            src = os.path.join(tmp, f"words{mb}.txt")
            bigfile(src, mb, tmp)
            work = os.path.join(tmp, "f.txt")
            out = os.path.join(tmp, "out.txt")
            runs = opts.runs if mb <= 100 else 1

            def prepare():
                shutil.copyfile(src, work)
                if os.path.exists(out):
                    os.remove(out)

            for wl in names:
                script = WORKLOADS[wl].format(out=out)
                peers = [(n, a) for n, a in editors(opts.kovra, mb in nvisizes) if not (n == "vim" and opts.no_vim)]
                rows = measure(peers, runs, work, script, tmp, prepare, out, wl not in ("load-quit", "search-last"))
                for name, t, rss, status, ratio, same in rows:
                    print(f"{wl:12} {mb:4} {name:6} {t:8.2f} {rss:7.1f} {ratio}  {same:11}  {status}", flush=True)
            os.remove(src)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
