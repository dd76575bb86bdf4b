#!/usr/bin/env python3
"""Kills kovra with SIGKILL at random moments while it saves a large file,
and checks what is left under the file's name each time.

Three kinds of file: a plain file (replaced by a new file), a file with a
second hard link (overwritten in place after a backup) and a symbolic link
to a plain file. The script deletes the first line and writes; the kill
comes at a random moment between the start of the save and its end, as
measured by an unkilled run. After every kill:

  plain, symlink   the file is byte for byte the old or the new text, the
                   link is still a link
  hard link        the same, or (a kill during the overwrite) the backup
                   ".f.kovra-old" is the old text byte for byte and the next
                   start of kovra on the file reports it
  all              stray files of the save beside the file are counted (a
                   kill between naming the new file and the rename leaves
                   one); none may be left by a normal exit

    test/campaign/save_kill.py --kovra build/kovra [--megabytes 46] [--kills 20]

The exit status is 1 when any check failed. The figures are printed.
"""
import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SCRIPT = b"1d\n!touch saving\nw\n"


def makefile(path, megabytes):
    rnd = random.Random(megabytes)
    with open(path, "wb") as f:
        written = line = 0
        while written < megabytes << 20:
            text = b"%08d %s\n" % (line, b"x" * rnd.randint(10, 90))
            f.write(text)
            written += len(text)
            line += 1


def same(a, b):
    with open(a, "rb") as x, open(b, "rb") as y:
        while True:
            p, q = x.read(1 << 20), y.read(1 << 20)
            if p != q:
                return False
            if not p:
                return True


def strays(work):
    return sorted(n for n in os.listdir(work) if n.startswith(".f.kovra") and n != ".f.kovra-old")


class Kind:
    def __init__(self, name, work, old):
        self.name, self.work, self.old = name, work, old
        self.dir = os.path.join(work, "real") if name == "symlink" else work
        self.file = os.path.join(self.dir, "f")

    def reset(self):
        for n in os.listdir(self.work):
            p = os.path.join(self.work, n)
            if os.path.isdir(p) and not os.path.islink(p):
                shutil.rmtree(p)
            else:
                os.remove(p)
        os.makedirs(self.dir, exist_ok=True)
        shutil.copyfile(self.old, self.file)
        if self.name == "hardlink":
            os.link(self.file, os.path.join(self.work, "other"))
        if self.name == "symlink":
            os.symlink("real/f", os.path.join(self.work, "f"))


def run(args, kind, env, delay=None):
    """Runs the save; kills it `delay` seconds after it starts writing.
    Returns (seconds from the start of the save to the end, exit status)."""
    saving = os.path.join(kind.work, "saving")
    p = subprocess.Popen([args.kovra, "-s", "f"], cwd=kind.work, env=env, stdin=subprocess.PIPE,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    p.stdin.write(SCRIPT)
    p.stdin.close()
    while not os.path.exists(saving) and p.poll() is None:
        time.sleep(0.001)
    start = time.monotonic()
    if delay is not None:
        while p.poll() is None and time.monotonic() - start < delay:
            time.sleep(0.0005)
        if p.poll() is None:
            p.send_signal(signal.SIGKILL)
    status = p.wait()
    return time.monotonic() - start, status


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kovra", required=True)
    ap.add_argument("--megabytes", type=int, default=46)
    ap.add_argument("--kills", type=int, default=20, help="kills for each kind of file")
    ap.add_argument("--seed", type=int, default=int(time.time()))
    args = ap.parse_args()
    args.kovra = os.path.abspath(args.kovra)
    rnd = random.Random(args.seed)
    top = tempfile.mkdtemp(prefix="kovra-save-kill-")
    failures = 0
    try:
        old, new = os.path.join(top, "old"), os.path.join(top, "new")
        makefile(old, args.megabytes)
        with open(old, "rb") as f, open(new, "wb") as g:
            f.readline()
            shutil.copyfileobj(f, g)
        work = os.path.join(top, "work")
        home = os.path.join(top, "home")
        os.makedirs(work)
        os.makedirs(home)
        env = dict(os.environ, HOME=home, SESSIONPATH=home, TMPDIR=home)
        print(f"seed {args.seed}, {args.megabytes} MB, {args.kills} kills per kind")
        print(f"{'kind':10} {'save s':>7} {'kills':>6} {'old':>5} {'new':>5} {'damaged,backup whole':>21}"
              f" {'reported':>9} {'strays':>7} {'failed':>7}")
        for name in ("plain", "hardlink", "symlink"):
            kind = Kind(name, work, old)
            kind.reset()
            took, status = run(args, kind, env)
            ok = status == 0 and same(kind.file, new) and not strays(kind.dir) and \
                not os.path.exists(os.path.join(kind.dir, ".f.kovra-old"))
            if not ok:
                print(f"{name}: the unkilled save failed (status {status})")
                failures += 1
            counts = dict(old=0, new=0, damaged=0, reported=0, strays=0, failed=0)
            for _ in range(args.kills):
                kind.reset()
                run(args, kind, env, rnd.uniform(0, took))
                backup = os.path.join(kind.dir, ".f.kovra-old")
                if name == "symlink" and not os.path.islink(os.path.join(work, "f")):
                    counts["failed"] += 1
                elif same(kind.file, old):
                    counts["old"] += 1
                elif same(kind.file, new):
                    counts["new"] += 1
                elif name == "hardlink" and os.path.exists(backup) and same(backup, old):
                    counts["damaged"] += 1
                else:
                    counts["failed"] += 1
                if os.path.exists(backup):
                    r = subprocess.run([args.kovra, "-s", "f"], cwd=work, env=env, input=b"q\n",
                                       capture_output=True)
                    if b"an interrupted save of f left its old text in" in r.stderr:
                        counts["reported"] += 1
                    else:
                        counts["failed"] += 1
                counts["strays"] += len(strays(kind.dir))
                for n in os.listdir(home):
                    if n.startswith("KVR"):
                        os.remove(os.path.join(home, n))
            failures += counts["failed"]
            print(f"{name:10} {took:7.2f} {args.kills:6} {counts['old']:5} {counts['new']:5}"
                  f" {counts['damaged']:21} {counts['reported']:9} {counts['strays']:7} {counts['failed']:7}")
    finally:
        shutil.rmtree(top, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
