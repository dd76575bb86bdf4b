#!/usr/bin/env python3
"""Times the pattern-heavy ex workloads on large files, for kovra beside vim
and nvi when they are installed, in one run:

  s-word-g     "%s/word/other/g" on files of short lines (the sizes given)
  g-pattern-d  "g/pattern/d" on the same files
  s-any-x-g    "%s/./x/g" (every character replaced) on the smallest size
  long-s-g     "%s/word/other/g" on a file of four lines of 5 MB each
  long-any-x-g "%s/./x/g" on that file

Each workload ends with a write. For every editor, workload and size the
best wall time and the largest resident set size of the runs are printed,
and whether the written file equals vim's.

    bench/regexp_workloads.py --kovra build/kovra [--sizes 10,50] [--runs 3]
        [--only s-word-g,...] [--kovra-flags "-b 8192"] [--no-peers] [--timeout 600]
        [--text utf8] [--locale C.UTF-8]

Each file of short lines holds words, one in four lines carrying "pattern"
and several carrying "word"; sizes are in megabytes. With --text utf8 a
third of the letters are multi-byte (kovra then takes the file as "utf-8"
text, and vim does in a UTF-8 locale: give --locale C.UTF-8).
"""
import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

from benchlib import VOCABS, digest, makewords

SUBST = "%s/word/other/g\nw! {out}\nq!\n"
GDEL = "g/pattern/d\nw! {out}\nq!\n"
ANYX = "%s/./x/g\nw! {out}\nq!\n"


def makelonglines(path, text="ascii", lines=4, megabytes=5):
    vocab = VOCABS[text]
    rnd = random.Random(7)
    with open(path, "w", encoding="utf-8") as f:
        for _ in range(lines):
            n = 0
            parts = []
            while n < megabytes * 1024 * 1024:
                w = rnd.choice(vocab)
                parts.append(w)
                n += len(w.encode()) + 1
            f.write(" ".join(parts) + "\n")


def editors(kovra, kovraflags):
    found = []
    if kovra:
        found.append(("kovra", lambda f: [kovra] + kovraflags + ["-s", f]))
    if shutil.which("vim"):
        found.append(("vim", lambda f: ["vim", "-N", "-u", "NONE", "-i", "NONE", "-n", "-es", f]))
    if shutil.which("nvi"):
        found.append(("nvi", lambda f: ["nvi", "-e", "-s", f]))
    return found


TIME = shutil.which("time") or ("/usr/bin/time" if os.path.exists("/usr/bin/time") else None)


def run(argv, script, cwd, limit):
    """Wall seconds, exit status, the start of standard error, max RSS in MiB.

    The resident size comes from time(1) when it is installed: the rusage of
    a child also counts the copy of this interpreter it was forked from."""
    rssfile = os.path.join(cwd, "rss.txt")
    if TIME:
        argv = [TIME, "-f", "%M", "-o", rssfile] + argv
    start = time.perf_counter()
    p = subprocess.Popen(argv, stdin=subprocess.PIPE, cwd=cwd, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, start_new_session=True)
    p.stdin.write(script.encode())
    p.stdin.close()
    # time(1) and the editor under it: stop them both.
    timer = threading.Timer(limit, lambda: os.killpg(p.pid, signal.SIGKILL))
    timer.start()
    err = p.stderr.read()
    _, status, usage = os.wait4(p.pid, 0)
    timer.cancel()
    p.returncode = os.waitstatus_to_exitcode(status)
    elapsed = time.perf_counter() - start
    if elapsed >= limit:
        return elapsed, "timeout", "", float("nan")
    rss = usage.ru_maxrss / 1024
    if TIME:
        with open(rssfile) as f:
            rss = int(f.read().split()[-1]) / 1024
    return elapsed, p.returncode, err.decode(errors="replace")[:200], rss




def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kovra", help="the kovra binary (optimised build recommended)")
    ap.add_argument("--sizes", default="10,50", help="file sizes in MB, comma separated")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--only", help="run only these workloads, comma separated")
    ap.add_argument("--kovra-flags", default="", help="more kovra flags, e.g. \"-b 8192\"")
    ap.add_argument("--no-peers", action="store_true", help="run kovra alone")
    ap.add_argument("--timeout", type=float, default=600, help="seconds before a run is stopped")
    ap.add_argument("--text", choices=sorted(VOCABS), default="ascii",
                    help="the words of the files: ascii, or utf8 (a third of the letters multi-byte)")
    ap.add_argument("--locale", help="run every editor with LC_ALL set to this (e.g. C.UTF-8)")
    opts = ap.parse_args()
    sizes = [int(s) for s in opts.sizes.split(",")]
    only = set(opts.only.split(",")) if opts.only else None
    tmp = tempfile.mkdtemp(prefix="kovra-rxbench-")
    env_home = os.path.join(tmp, "home")
    os.makedirs(env_home)
    os.environ.update(HOME=env_home, KOVRAPATH=os.path.join(env_home, ".kovra"), TMPDIR=tmp)
    if opts.locale:
        os.environ["LC_ALL"] = opts.locale
    text = opts.text

    # (workload, file label, MB, maker, script)
    plan = []
    for mb in sizes:
        plan.append(("s-word-g", f"words{mb}", mb, lambda p, mb=mb: makewords(p, mb, text), SUBST))
        plan.append(("g-pattern-d", f"words{mb}", mb, lambda p, mb=mb: makewords(p, mb, text), GDEL))
    plan.append(("s-any-x-g", f"words{sizes[0]}", sizes[0], lambda p: makewords(p, sizes[0], text), ANYX))
    plan.append(("long-s-g", "long", 20, lambda p: makelonglines(p, text), SUBST))
    plan.append(("long-any-x-g", "long", 20, lambda p: makelonglines(p, text), ANYX))
    if only:
        plan = [p for p in plan if p[0] in only]
    try:
        print(f"{'editor':8} {'workload':13} {'MB':>4} {'best s':>8} {'MiB':>7}  same-as-vim  status")
        made = {}
        for wl, label, mb, maker, script in plan:
            if label not in made:
                made[label] = os.path.join(tmp, f"{label}.txt")
                maker(made[label])
            src = made[label]
            digests = {}
            rows = []
            for name, argv in editors(opts.kovra, opts.kovra_flags.split()):
                if opts.no_peers and name != "kovra":
                    continue
                best, rss, status = None, 0.0, ""
                out = os.path.join(tmp, f"out-{name}.txt")
                for _ in range(opts.runs):
                    work = os.path.join(tmp, "f.txt")
                    shutil.copyfile(src, work)
                    if os.path.exists(out):
                        os.remove(out)
                    t, rc, err, mib = run(argv(work), script.format(out=out), tmp, opts.timeout)
                    if rc == "timeout":
                        status = f"stopped after {opts.timeout:.0f} s"
                    else:
                        status = "ok" if rc == 0 and os.path.exists(out) else f"rc={rc} {err.strip()}"
                    best = t if best is None or t < best else best
                    rss = max(rss, mib)
                digests[name] = digest(out) if os.path.exists(out) else None
                rows.append((name, best, rss, status))
            for name, best, rss, status in rows:
                same = "-" if name == "vim" or digests.get("vim") is None else (
                    "yes" if digests[name] == digests["vim"] else "NO")
                print(f"{name:8} {wl:13} {mb:4} {best:8.2f} {rss:7.1f}  {same:11}  {status}", flush=True)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
