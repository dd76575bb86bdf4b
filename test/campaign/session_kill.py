#!/usr/bin/env python3
"""Kills kovra with SIGKILL at random moments of a long ex script and checks
what kovra -r brings back.

The script makes small edits (appends, deletions, substitutions of a line,
of a range and of the whole file, moves and copies) on a text file, each
followed by "!echo N >>p.log". After a kill at a moment drawn at random
over the run, p.log names the last edit that completed (N); the recovered
buffer must be the state after edit N or, when edit N+1 had committed but
not yet noted itself, after N+1; and each undo after the recovery must give
the state before, as far as the kept versions reach.

    test/campaign/session_kill.py --kovra build/kovra [--trials 400]
        [--size 3000000] [--edits 1500] [--jobs 4] [--seed 1]

The trials are spread over three mixes: default options, undolevels 25,
and edits without whole-file substitutions. Exit status 0 when every
trial recovered exactly.
"""
import argparse
import collections
import concurrent.futures
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sescampaign as sc  # noqa: E402

OK = ("exact", "killed before the first commit", "no session file yet")
MIXES = [
    ("default options", None, True),
    ("undolevels 25", 25, True),
    ("no whole-file s", None, False),
]


def lastnoted(d):
    try:
        with open(os.path.join(d, "p.log")) as f:
            lines = f.read().split()
        return int(lines[-1]) if lines else 0
    except FileNotFoundError:
        return 0


def trial(kovra, base, text, digests, undolevels, delay, keep):
    d = tempfile.mkdtemp(prefix="kill-", dir=base)
    verdict = None
    try:
        env = sc.sessionenv(d)
        shutil.copy(os.path.join(base, "f"), os.path.join(d, "f"))
        with open(os.path.join(d, "script"), "w") as f:
            f.write(text)
        with open(os.path.join(d, "script")) as inp:
            p = subprocess.Popen([kovra, "-f", "s.ses", "-s", "f"], stdin=inp, cwd=d, env=env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(delay)
            killed = p.poll() is None
            if killed:
                p.send_signal(signal.SIGKILL)
            p.wait()
        n = lastnoted(d)
        if not os.path.exists(os.path.join(d, "s.ses")):
            verdict = "no session file yet" if n == 0 else "session file lost"
            return n, verdict, killed
        if keep:
            shutil.copy(os.path.join(d, "s.ses"), os.path.join(d, "s.ses.killed"))
        undos = 2 if undolevels is None else undolevels
        status, err, got = sc.recover(kovra, d, undos, undolevels, env)
        if "no such session" in err or "damaged" in err or "not a session file" in err:
            verdict = "refused: " + err.strip().splitlines()[0]
        elif not got and n == 0:
            verdict = "killed before the first commit"
        else:
            verdict = sc.judge(digests, got, {n, n + 1} & set(range(len(digests))), undolevels)
            if not got:
                verdict += ": " + err.strip()[:200]
        return n, verdict, killed
    finally:
        if keep and verdict not in OK:
            print(f"  kept {d}", flush=True)
        else:
            shutil.rmtree(d, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kovra", required=True)
    ap.add_argument("--trials", type=int, default=400)
    ap.add_argument("--size", type=int, default=3_000_000)
    ap.add_argument("--edits", type=int, default=1500)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--keep", action="store_true", help="keep the directories of wrong recoveries")
    opts = ap.parse_args()
    kovra = os.path.abspath(opts.kovra)
    base = tempfile.mkdtemp(prefix="kovra-killcampaign-", dir=os.environ.get("CAMPAIGNDIR"))
    failures = 0
    try:
        lines = sc.makefile(os.path.join(base, "f"), opts.size, opts.seed)
        per = [opts.trials // len(MIXES) + (1 if i < opts.trials % len(MIXES) else 0) for i in range(len(MIXES))]
        print(f"{'mix':18} {'trials':>6} {'exact':>6} {'other':>6}  run s   (outcomes)")
        for (name, undolevels, wholefile), count in zip(MIXES, per):
            if count == 0:
                continue
            edits = sc.makeedits(opts.seed * 31 + len(name), opts.edits, lines, wholefile)
            text = sc.script(edits, undolevels)
            digests = sc.states(kovra, os.path.join(base, "f"), edits, undolevels, sc.sessionenv(base))
            # How long an undisturbed run takes: the kills are drawn over it.
            t0 = time.perf_counter()
            d = tempfile.mkdtemp(prefix="whole-", dir=base)
            shutil.copy(os.path.join(base, "f"), os.path.join(d, "f"))
            subprocess.run([kovra, "-f", "s.ses", "-s", "f"], input=text.encode(), cwd=d,
                           env=sc.sessionenv(d), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            whole = time.perf_counter() - t0
            shutil.rmtree(d, ignore_errors=True)
            rnd = random.Random(opts.seed + count)
            delays = [rnd.uniform(0.0, whole) for _ in range(count)]
            outcomes = collections.Counter()
            with concurrent.futures.ThreadPoolExecutor(opts.jobs) as pool:
                for n, verdict, killed in pool.map(lambda t: trial(kovra, base, text, digests, undolevels, t, opts.keep),
                                                   delays):
                    key = verdict if killed else verdict + " (ended before the kill)"
                    outcomes[key] += 1
                    if verdict not in OK:
                        failures += 1
                        print(f"  after edit {n}: {verdict}", flush=True)
            exact = outcomes["exact"]
            print(f"{name:18} {count:6} {exact:6} {count - exact:6}  {whole:5.1f}   "
                  + ", ".join(f"{k}: {v}" for k, v in sorted(outcomes.items())), flush=True)
    finally:
        if not opts.keep or failures == 0:
            shutil.rmtree(base, ignore_errors=True)
    if sc.BUSY:
        print(f"{len(set(sc.BUSY))} recoveries found the file busy for a moment (a child of the killed editor)")
    print("all recoveries exact" if failures == 0 else f"{failures} recoveries wrong")
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
