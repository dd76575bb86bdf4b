#!/usr/bin/env python3
"""A file of gigabytes through the real binary with default settings:
load, "g/pattern/d", "%s/x/y/g", "1000d", "u" and "w", timed, with the peak
resident set size (and the same for vim with --vim); the written file is
checked against the states the commands go through. Then the run is killed
with SIGKILL half way, and kovra -r must bring back the state after one of
the commands that had completed.

    bench/session_bigfile.py --kovra build/kovra [--megabytes 2048] [--vim]
                             [--dir DIR]   (where the files go; they are removed)
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from benchlib import digest
from ex_workloads import run
from session_workloads import bigfile

COMMANDS = ["g/pattern/d", "%s/x/y/g", "1000d", "u"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kovra", required=True)
    ap.add_argument("--megabytes", type=int, default=2048)
    ap.add_argument("--vim", action="store_true", help="run vim on it too (minutes, and gigabytes of memory)")
    ap.add_argument("--dir", default=None)
    opts = ap.parse_args()
    kovra = os.path.abspath(opts.kovra)
    tmp = tempfile.mkdtemp(prefix="kovra-bigfile-", dir=opts.dir)
    os.environ.update(HOME=tmp, KOVRAPATH=os.path.join(tmp, ".kovra"), TMPDIR=tmp, SESSIONPATH=tmp)
    try:
        src = os.path.join(tmp, "big.txt")
        t0 = time.perf_counter()
        bigfile(src, opts.megabytes, tmp)
        print(f"made {os.path.getsize(src) / 2**20:.0f} MiB in {time.perf_counter() - t0:.0f} s", flush=True)
        subprocess.run(["cat", src], stdout=subprocess.DEVNULL)  # a warm page cache
        out = os.path.join(tmp, "out.txt")
        work = os.path.join(tmp, "f")

        # The states: the text after each command, as digests.
        shutil.copyfile(src, work)
        script = "w !sha1sum >>hashes\n" + "".join(f"{c}\nw !sha1sum >>hashes\n" for c in COMMANDS) + "q!\n"
        subprocess.run([kovra, "-s", "f"], input=script.encode(), cwd=tmp, check=True,
                       stdout=subprocess.DEVNULL)
        with open(os.path.join(tmp, "hashes")) as h:
            states = [line.split()[0] for line in h]
        os.remove(os.path.join(tmp, "hashes"))

        script = "".join(c + "\n" for c in COMMANDS) + f"w! {out}\nq!\n"
        editors = [("kovra", [kovra, "-s", "f"])]
        if opts.vim:
            editors.append(("vim", ["vim", "-N", "-u", "NONE", "-i", "NONE", "-n", "-es", "f"]))
        times = {}
        for name, argv in editors:
            shutil.copyfile(src, work)
            t, rc, err, mib = run(argv, script, tmp)
            times[name] = t
            ok = "the right text" if digest(out) == states[-1] else "A WRONG TEXT"
            print(f"{name:6} {t:8.1f} s {mib:8.1f} MiB  status {rc}  wrote {ok}", flush=True)
            os.remove(out)
        if "vim" in times:
            print(f"kovra/vim {times['kovra'] / times['vim']:.2f}")

        # Killed half way: the recovered text is a state a command left. On
        # a busy machine the timed run may have been slower than this one:
        # a run that ended before its kill is tried again, killed sooner.
        ses = os.path.join(tmp, "s.ses")
        with open(os.path.join(tmp, "script"), "w") as f:
            f.write(script)
        delay = times["kovra"] / 2
        while True:
            shutil.copyfile(src, work)
            if os.path.exists(ses):
                os.remove(ses)
            with open(os.path.join(tmp, "script")) as inp:
                p = subprocess.Popen([kovra, "-f", "s.ses", "-s", "f"], stdin=inp, cwd=tmp,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                time.sleep(delay)
                ended = p.poll() is not None
                p.send_signal(signal.SIGKILL)
                p.wait()
            if not ended:
                break
            print(f"the run ended before its kill at {delay:.1f} s; again, killed sooner", flush=True)
            delay /= 2
        t0 = time.perf_counter()
        r = subprocess.run([kovra, "-r", "-f", "s.ses", "-s"], input=b"buffer f\nw !sha1sum >>rec\n", cwd=tmp,
                           capture_output=True)
        took = time.perf_counter() - t0
        if not os.path.exists(os.path.join(tmp, "rec")):
            print(f"-r failed (status {r.returncode}): {r.stderr.decode(errors='replace').strip()[:300]}")
            return 1
        with open(os.path.join(tmp, "rec")) as h:
            got = h.read().split()[0]
        which = states.index(got) if got in states else None
        names = ["as loaded"] + [f"after {c}" for c in COMMANDS]
        print(f"killed after {delay:.1f} s; -r took {took:.1f} s and brought back "
              + (f"the text {names[which]}" if which is not None else "A TEXT THAT NEVER EXISTED")
              + (f" ({r.stderr.decode().strip()})" if r.stderr else ""), flush=True)
        print(f"session file {os.path.getsize(ses) / 2**20:.0f} MiB")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
