#!/usr/bin/env python3
"""Times the pattern-heavy ex workloads on large files: a global substitute
("%s/word/other/g") and a global delete ("g/pattern/d"), each followed by a
write, for kovra beside vim and nvi when they are installed.

    bench/regexp_workloads.py --kovra build/kovra [--sizes 10,50] [--runs 3]

Each file holds lines of words, one in four lines carrying "pattern" and
several carrying "word"; sizes are in megabytes. The best wall time of the
runs is printed per editor, workload and size.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

WORKLOADS = {
    "s-word-g": "%s/word/other/g\nw! {out}\nq!\n",
    "g-pattern-d": "g/pattern/d\nw! {out}\nq!\n",
}


def makefile(path, megabytes):
    rnd = random.Random(megabytes)
    vocab = ["alpha", "word", "beta", "gamma", "words", "sword", "delta", "x"]
    target = megabytes * 1024 * 1024
    with open(path, "w") as f:
        n = 0
        line_no = 0
        while n < target:
            words = [rnd.choice(vocab) for _ in range(rnd.randint(3, 14))]
            if line_no % 4 == 0:
                words.insert(rnd.randint(0, len(words)), "pattern")
            line = " ".join(words) + "\n"
            f.write(line)
            n += len(line)
            line_no += 1


def editors(kovra):
    found = []
    if kovra:
        found.append(("kovra", lambda f: [kovra, "-s", f]))
    if shutil.which("vim"):
        found.append(("vim", lambda f: ["vim", "-N", "-u", "NONE", "-i", "NONE", "-n", "-es", f]))
    if shutil.which("nvi"):
        found.append(("nvi", lambda f: ["nvi", "-e", "-s", f]))
    return found


def run(argv, script, cwd):
    start = time.perf_counter()
    r = subprocess.run(argv, input=script.encode(), cwd=cwd, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, timeout=3600)
    return time.perf_counter() - start, r.returncode, r.stderr.decode(errors="replace")[:200]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kovra", help="the kovra binary (optimised build recommended)")
    ap.add_argument("--sizes", default="10,50", help="file sizes in MB, comma separated")
    ap.add_argument("--runs", type=int, default=3)
    opts = ap.parse_args()
    tmp = tempfile.mkdtemp(prefix="kovra-rxbench-")
    env_home = os.path.join(tmp, "home")
    os.makedirs(env_home)
    os.environ.update(HOME=env_home, KOVRAPATH=os.path.join(env_home, ".kovra"), TMPDIR=tmp)
    try:
        print(f"{'editor':8} {'workload':12} {'MB':>4} {'best s':>9}  status")
        for mb in (int(s) for s in opts.sizes.split(",")):
            src = os.path.join(tmp, f"in{mb}.txt")
            makefile(src, mb)
            for name, argv in editors(opts.kovra):
                for wl, script in WORKLOADS.items():
                    best, status = None, ""
                    for _ in range(opts.runs):
                        work = os.path.join(tmp, "f.txt")
                        shutil.copyfile(src, work)
                        out = os.path.join(tmp, f"out-{name}-{wl}-{mb}.txt")
                        t, rc, err = run(argv(work), script.format(out=out), tmp)
                        status = "ok" if rc == 0 and os.path.exists(out) else f"rc={rc} {err.strip()}"
                        best = t if best is None or t < best else best
                    print(f"{name:8} {wl:12} {mb:4} {best:9.2f}  {status}", flush=True)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
