#!/usr/bin/env python3
"""Makes every system call of a save fail in turn, through strace's fault
injection, and checks the file and the messages each time.

For each kind of file (plain, hard link, symbolic link, new file) a first
run records, with strace, the calls of the save: write, fsync, rename,
ftruncate, link, linkat and unlink on the file, its new file, its backup
and its directory. Then, for each of those calls and each error (EIO,
ENOSPC, EDQUOT), the save runs again with that one call failing; and once
more with SIGKILL delivered at that call. After each run:

  errors   the file is the old text or the new text, byte for byte; the
           messages name the error ("Input/output error", "No space left on
           device", "Disk quota exceeded"); the exit status is 1; no new
           file and no backup is left, unless the message says the file is
           damaged, and then the backup holds the old text
  kills    the file is the old or the new text; or, overwritten in place,
           the backup holds the old text and the next start reports it

    test/campaign/save_inject.py --kovra build/kovra [--kinds plain,hardlink]
                                 [--lines 20000] [--errors EIO,ENOSPC,EDQUOT]

The exit status is 1 when any check failed; the figures are printed.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

CALLS = ["write", "fsync", "rename", "ftruncate", "link", "linkat", "unlink"]
TEXTS = {"EIO": "Input/output error", "ENOSPC": "No space left on device",
         "EDQUOT": "Disk quota exceeded"}
SCRIPT = b"1d\nw\n"
NEWSCRIPT = b"w g\n"


class Case:
    def __init__(self, kind, work, lines):
        self.kind, self.work = kind, work
        self.old = b"".join(b"line %d of the old text\n" % i for i in range(lines))
        self.new = self.old[self.old.index(b"\n") + 1:]
        self.dir = os.path.join(work, "real") if kind == "symlink" else work
        self.name = "g" if kind == "new" else "f"
        self.file = os.path.join(self.dir, self.name)

    def reset(self):
        for n in os.listdir(self.work):
            p = os.path.join(self.work, n)
            if os.path.isdir(p) and not os.path.islink(p):
                shutil.rmtree(p)
            else:
                os.remove(p)
        os.makedirs(self.dir, exist_ok=True)
        with open(os.path.join(self.dir, "f"), "wb") as f:
            f.write(self.old)
        if self.kind == "hardlink":
            os.link(os.path.join(self.dir, "f"), os.path.join(self.work, "other"))
        if self.kind == "symlink":
            os.symlink("real/f", os.path.join(self.work, "f"))

    def script(self):
        return NEWSCRIPT if self.kind == "new" else SCRIPT

    def text(self):
        try:
            with open(self.file, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def leftovers(self):
        return sorted(n for n in os.listdir(self.dir) if n.startswith("." + self.name + ".kovra"))


def strace(args, case, env, extra):
    argv = ["strace", "-f", "-qq", "-o", os.devnull] + extra + [args.kovra, "-s", "f"]
    return subprocess.run(argv, cwd=case.work, env=env, input=case.script(), capture_output=True)


def savecalls(args, case, env):
    """The (call, n) pairs of the save: the n-th call of that name in the run."""
    log = os.path.join(os.path.dirname(case.work), "log")
    case.reset()
    r = subprocess.run(["strace", "-f", "-qq", "-y", "-o", log, "-e", "trace=" + ",".join(CALLS),
                        args.kovra, "-s", "f"], cwd=case.work, env=env, input=case.script(),
                       capture_output=True)
    if r.returncode != 0:
        sys.exit(f"{case.kind}: the save without faults failed: {r.stderr.decode(errors='replace')}")
    counts, found = {}, []
    mine = re.compile(r'(%s|"\.?%s[."]|\("%s"|"real/)' % (re.escape(case.work), case.name, case.name))
    with open(log) as f:
        for line in f:
            m = re.match(r"\d+\s+(\w+)\((.*)", line)
            if not m or m.group(1) not in CALLS:
                continue
            call = m.group(1)
            counts[call] = counts.get(call, 0) + 1
            if mine.search(m.group(2)):
                found.append((call, counts[call]))
    if not found:
        sys.exit(f"{case.kind}: no calls of the save found in {open(log).read()[-3000:]}")
    return found


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kovra", required=True)
    ap.add_argument("--kinds", default="plain,hardlink,symlink,new")
    ap.add_argument("--errors", default="EIO,ENOSPC,EDQUOT")
    ap.add_argument("--lines", type=int, default=20000)
    ap.add_argument("--nokill", action="store_true", help="errors only")
    args = ap.parse_args()
    args.kovra = os.path.abspath(args.kovra)
    if not shutil.which("strace"):
        print("strace is needed")
        return 77
    top = tempfile.mkdtemp(prefix="kovra-save-inject-")
    home = os.path.join(top, "home")
    os.makedirs(home)
    # a sanitizer build cannot look for leaks under strace
    asan = os.environ.get("ASAN_OPTIONS", "")
    env = dict(os.environ, HOME=home, SESSIONPATH=home, TMPDIR=home,
               ASAN_OPTIONS=(asan + ":" if asan else "") + "detect_leaks=0")
    failed = 0
    print(f"{'kind':9} {'calls':>6} {'errors':>7} {'old':>5} {'new':>5} {'damaged':>8}"
          f" {'kills':>6} {'old':>5} {'new':>5} {'backup':>7} {'failed':>7}")
    try:
        for kind in args.kinds.split(","):
            case = Case(kind, os.path.join(top, "work"), args.lines)
            os.makedirs(case.work, exist_ok=True)
            calls = savecalls(args, case, env)
            c = dict(errors=0, old=0, new=0, damaged=0, kills=0, kold=0, knew=0, kbackup=0, failed=0)

            def fail(why):
                nonlocal failed
                c["failed"] += 1
                failed += 1
                print(f"  {kind}: {why}")

            for call, n in calls:
                for err in args.errors.split(","):
                    case.reset()
                    r = strace(args, case, env, ["-e", f"trace={call}", "-e",
                                                 f"inject={call}:error={err}:when={n}"])
                    c["errors"] += 1
                    text, stderr = case.text(), r.stderr.decode(errors="replace")
                    where = f"{call} #{n} {err}"
                    if text == case.old or (kind == "new" and text is None):
                        c["old"] += 1
                    elif text == case.new:
                        c["new"] += 1
                    elif "damaged" in stderr:
                        c["damaged"] += 1
                    else:
                        fail(f"{where}: the file is neither text")
                    if TEXTS[err] not in stderr:
                        fail(f"{where}: the message does not name the error: {stderr!r}")
                    if r.returncode != 1:
                        fail(f"{where}: status {r.returncode}")
                    left = case.leftovers()
                    kept = "damaged" in stderr or "can't remove" in stderr
                    if left and not (kept and left == ["." + case.name + ".kovra-old"]):
                        fail(f"{where}: left {left}")
                if args.nokill:
                    continue
                case.reset()
                strace(args, case, env, ["-e", f"trace={call}", "-e", f"inject={call}:signal=KILL:when={n}"])
                c["kills"] += 1
                text = case.text()
                backup = os.path.join(case.dir, "." + case.name + ".kovra-old")
                if text == case.old or (kind == "new" and text is None):
                    c["kold"] += 1
                elif text == case.new:
                    c["knew"] += 1
                elif os.path.exists(backup) and open(backup, "rb").read() == case.old:
                    r = subprocess.run([args.kovra, "-s", "f"], cwd=case.work, env=env, input=b"q\n",
                                       capture_output=True)
                    if b"an interrupted save of" in r.stderr:
                        c["kbackup"] += 1
                    else:
                        fail(f"kill at {call} #{n}: the leftover backup is not reported")
                else:
                    fail(f"kill at {call} #{n}: the file is neither text")
                for n2 in os.listdir(home):
                    os.remove(os.path.join(home, n2))
            print(f"{kind:9} {len(calls):6} {c['errors']:7} {c['old']:5} {c['new']:5} {c['damaged']:8}"
                  f" {c['kills']:6} {c['kold']:5} {c['knew']:5} {c['kbackup']:7} {c['failed']:7}")
    finally:
        shutil.rmtree(top, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
