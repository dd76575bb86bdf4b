#!/usr/bin/env python3
"""Times ex workloads on large generated files for kovra, vim and nvi in one
run, with the peak resident set size of each editor:

  load-quit      read the file and quit
  write          read it and write it to another file
  join-all       "%j", then write
  delete-undo    "%d", then undo, then write
  append-100k    append 100,000 lines after the last one, then write
  g-pattern-d    "g/pattern/d" (one line in four matches), then write

Ratios are given to vim's time and to the plain copy of the same bytes
("cat file >/dev/null" for load-quit, "cp" for the rest); the written files
are compared with vim's.

    bench/ex_workloads.py --kovra build-rel/kovra [--sizes 10,50] [--runs 3]
                          [--only write,join-all] [--text utf8] [--locale C.UTF-8]

With --text utf8 a third of the letters of the files are multi-byte.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

from benchlib import VOCABS, digest, makewords, multibyteshare

APPEND_LINES = 100_000
WORKLOADS = {
    "load-quit": "q!\n",
    "write": "w! {out}\nq!\n",
    "join-all": "%j\nw! {out}\nq!\n",
    "delete-undo": "%d\nu\nw! {out}\nq!\n",
    "append-100k": "$a\n" + "".join(f"appended line {i}\n" for i in range(APPEND_LINES))
                   + ".\nw! {out}\nq!\n",
    "g-pattern-d": "g/pattern/d\nw! {out}\nq!\n",
}


def editors(kovra, withnvi=True):
    found = [("kovra", lambda f: [kovra, "-s", f])]
    if shutil.which("vim"):
        found.append(("vim", lambda f: ["vim", "-N", "-u", "NONE", "-i", "NONE", "-n", "-es", f]))
    if withnvi and shutil.which("nvi"):
        found.append(("nvi", lambda f: ["nvi", "-e", "-s", f]))
    return found


def run(argv, script, cwd, stdout=subprocess.DEVNULL):
    """Wall seconds, exit status, the start of standard error, peak RSS in MiB.

    The peak comes from /usr/bin/time: the rusage of a child forked from this
    interpreter would carry the interpreter's own peak across the exec.
    """
    fd, report = tempfile.mkstemp(prefix="rss-", dir=cwd)
    os.close(fd)
    timed = ["/usr/bin/time", "-f", "%M", "-o", report] + argv
    start = time.perf_counter()
    r = subprocess.run(timed, input=script.encode() if script is not None else None,
                       stdin=None if script is not None else subprocess.DEVNULL,
                       cwd=cwd, stdout=stdout, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    with open(report) as f:
        lines = f.read().split()
    os.remove(report)
    kib = int(lines[-1]) if lines and lines[-1].isdigit() else 0
    return elapsed, r.returncode, r.stderr.decode(errors="replace")[:200], kib / 1024


def best(runs, argv, script, cwd, prepare=None, stdout=subprocess.DEVNULL):
    t_best, rss, rc, err = None, 0.0, 0, ""
    for _ in range(runs):
        if prepare:
            prepare()
        t, rc, err, mib = run(argv, script, cwd, stdout)
        t_best = t if t_best is None else min(t_best, t)
        rss = max(rss, mib)
    return t_best, rss, rc, err




def measure(editorlist, runs, work, script, cwd, prepare, out, writes=True):
    """Each editor on the workload: (name, seconds, MiB, status, ratio to
    vim, whether the written file is vim's) for each."""
    rows, digests = [], {}
    for name, argv in editorlist:
        t, rss, rc, err = best(runs, argv(work), script, cwd, prepare)
        digests[name] = digest(out)
        status = "ok" if rc == 0 else f"rc={rc} {err.strip()[:60]}"
        rows.append((name, t, rss, status))
    vim_t = next((t for n, t, _, _ in rows if n == "vim"), None)
    out_rows = []
    for name, t, rss, status in rows:
        ratio = f"{t / vim_t:6.2f}" if vim_t else "     -"
        same = "-" if name == "vim" or "vim" not in digests or not writes \
            else ("yes" if digests[name] == digests["vim"] else "NO")
        out_rows.append((name, t, rss, status, ratio, same))
    return out_rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kovra", required=True, help="the kovra binary (optimised build)")
    ap.add_argument("--sizes", default="10,50", help="file sizes in MB, comma separated")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--only", help="run only these workloads, comma separated")
    ap.add_argument("--no-nvi", action="store_true", help="leave nvi out (it takes minutes at 50 MB)")
    ap.add_argument("--text", choices=sorted(VOCABS), default="ascii",
                    help="the words of the files: ascii, or utf8 (a third of the letters multi-byte)")
    ap.add_argument("--locale", help="run every editor with LC_ALL set to this (e.g. C.UTF-8)")
    opts = ap.parse_args()
    opts.kovra = os.path.abspath(opts.kovra)
    sizes = [int(s) for s in opts.sizes.split(",")]
    names = opts.only.split(",") if opts.only else list(WORKLOADS)
    tmp = tempfile.mkdtemp(prefix="kovra-exbench-")
    home = os.path.join(tmp, "home")
    os.makedirs(os.path.join(home, ".kovra"))
    os.environ.update(HOME=home, KOVRAPATH=os.path.join(home, ".kovra"), TMPDIR=tmp)
    if opts.locale:
        os.environ["LC_ALL"] = opts.locale
    try:
        print(f"{'workload':12} {'MB':>3} {'editor':6} {'s':>7} {'MiB':>7} {'/vim':>6} "
              f"{'/copy':>7}  same-as-vim  status")
        for mb in sizes:
            src = os.path.join(tmp, f"words{mb}.txt")
            makewords(src, mb, opts.text)
            if opts.text != "ascii":
                print(f"# {src}: {multibyteshare(src):.0%} of the letters multi-byte")
            work = os.path.join(tmp, "f.txt")
            out = os.path.join(tmp, "out.txt")

            def prepare():
                shutil.copyfile(src, work)
                if os.path.exists(out):
                    os.remove(out)

            with open(os.devnull, "wb") as null:
                cat, _, _, _ = best(opts.runs, ["cat", src], None, tmp, stdout=null)
            cp, _, _, _ = best(opts.runs, ["cp", src, out], None, tmp, prepare)
            for wl in names:
                script = WORKLOADS[wl].format(out=out)
                copy = cat if wl == "load-quit" else cp
                rows = measure(editors(opts.kovra, not opts.no_nvi), opts.runs, work, script, tmp, prepare, out,
                               wl != "load-quit")
                for name, t, rss, status, ratio, same in rows:
                    print(f"{wl:12} {mb:3} {name:6} {t:7.2f} {rss:7.1f} {ratio} "
                          f"{t / copy:7.1f}  {same:11}  {status}", flush=True)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
