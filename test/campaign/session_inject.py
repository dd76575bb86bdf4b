#!/usr/bin/env python3
"""Stops kovra at every write to its session file, or makes that write
fail, and checks what kovra -r brings back.

A run of small edits (each followed by "!echo N >>p.log") is traced once
with strace to list every pwrite64, pwritev, ftruncate, fdatasync and
fallocate on the session file. Then, for each of them, the run is repeated
with strace injecting at exactly that call:

  kill     SIGKILL as the call begins (the call does not happen)
  eio      the call fails with EIO
  enospc   the call fails with ENOSPC

The commits a run completed before that call are the 512-byte writes of a
commit record before it; which edit each one ends is known from the
processes the notes start (the commit of edit i+1 is the first after the
note of edit i). The recovered buffer must be the state after the edit
whose commit was the last to complete (start-up's commits hold the file
as loaded), and each undo must give the state before. A failed write must stop kovra with a message that names the
session file and the system's reason; a failed fallocate only costs the
space reserved ahead and the run goes on.

Without sync, kovra stores each commit record through a mapping of the
file, with no system call to trace: where the records fall comes from a
run with sync set, whose writes must be the same ones, call by call, with
an fdatasync before and after each record written. Start-up's commit
comes before sync is set in either: the script's first command, "!true",
starts the process that marks its end; a second "!true" follows the
setting of sync.

    test/campaign/session_inject.py --kovra build/kovra [--edits 120]
        [--size 1000000] [--modes kill,eio,enospc] [--sync] [--jobs 4]
        [--limit N]   (at most N calls per mode, spread over the run)

Exit status 0 when every recovery is exact and every failure was reported.
"""
import argparse
import collections
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sescampaign as sc  # noqa: E402

WRITES = ["pwrite64", "pwritev", "ftruncate", "fdatasync", "fallocate"]
REASON = {"eio": "Input/output error", "enospc": "No space left on device"}


SPAWNS = ["clone", "clone3", "vfork", "fork"]


def parse(trace, edits):
    """The write calls of a trace, each as (syscall, its number among the
    calls of that syscall, on the session file, the state the commits
    completed before it hold: None before the first, else the edits done,
    what it wrote where, a commit record), and the number of records."""
    sessfd, counts = None, collections.Counter()
    events = []  # ("spawn",) or ("write", name, number, on the session file, a commit record, where)
    for line in trace.splitlines():
        name = line.split("(", 1)[0]
        if name == "openat" and '"s.ses"' in line and "= " in line:
            sessfd = line.rsplit("= ", 1)[1].split()[0]
        elif name in SPAWNS:
            events.append(("spawn",))
        elif name in WRITES:
            counts[name] += 1
            args = re.sub(r"\)\s*=\s*[^=]*$", "", line[len(name) + 1:])
            fd = args.split(",", 1)[0]
            root = name == "pwrite64" and fd == sessfd and args.rsplit(", ", 2)[1:] in (["512", "0"], ["512", "512"])
            # The numbers after the data written: lengths and offsets.
            where = (name, fd, re.split(r'["\]]', args)[-1])
            events.append(("write", name, counts[name], fd == sessfd, root, where))
    # The script starts with "!true", whose process marks the end of
    # start-up's commit (the file as loaded): the last thing before it,
    # whether its record was written or stored. The records up to the
    # second "!true" hold that file too; after it, and after the note of
    # edit i, they are those of edit 1 and edit i+1.
    calls, state, spawns, records = [], None, 0, 1
    for e in events:
        if e[0] == "spawn":
            spawns += 1
            if spawns == 1:
                state = 0
        else:
            calls.append((e[1], e[2], e[3], state, e[5], e[4]))
            if e[4]:
                state = 0 if spawns < 2 else min(edits, spawns - 1)
                records += 1
    return calls, records


def stored(synced, plain):
    """The calls of a run without sync, with the states the traced run with
    sync gives them: the same writes once its fdatasyncs and records are
    left out, or None when they differ."""
    expected = [c for c in synced if c[0] != "fdatasync" and not c[5]]
    if [c[4] for c in expected] != [c[4] for c in plain]:
        return None
    return [p[:3] + (e[3],) + p[4:] for p, e in zip(plain, expected)]


def script(edits, undolevels, sync):
    """The campaign's script: "!true" ends start-up, then sync is set or
    not and "!true" again starts the edits."""
    return "!true\n" + ("set sync\n" if sync else "set nosync\n") + "!true\n" + sc.script(edits, undolevels)


def trace(kovra, base, text, edits):
    """The parsed write calls of one traced run of the script text."""
    d = tempfile.mkdtemp(prefix="trace-", dir=base)
    try:
        shutil.copy(os.path.join(base, "f"), os.path.join(d, "f"))
        out = os.path.join(d, "trace")
        subprocess.run(["strace", "-qq", "-s", "8", "-o", out, "-e", "signal=none",
                        "-e", "trace=" + ",".join(["openat"] + SPAWNS + WRITES), kovra, "-f", "s.ses", "-s", "f"],
                       input=text.encode(), cwd=d, env=sc.sessionenv(d),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        with open(out) as t:
            return parse(t.read(), edits)
    finally:
        shutil.rmtree(d, ignore_errors=True)


def run(kovra, base, text, inject, env_dir):
    """One run under strace; (exit status, standard error)."""
    cmd = ["strace", "-qq", "-o", "/dev/null", "-e", "signal=none", "-e", "trace=" + ",".join(WRITES)]
    if inject:
        cmd += ["-e", "inject=" + inject]
    cmd += [kovra, "-f", "s.ses", "-s", "f"]
    r = subprocess.run(cmd, input=text.encode(), cwd=env_dir, env=sc.sessionenv(env_dir),
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return r.returncode, r.stderr.decode(errors="replace")


def point(kovra, base, text, digests, undolevels, edits, mode, call, holds):
    name, k = call[:2]
    d = tempfile.mkdtemp(prefix="inject-", dir=base)
    try:
        shutil.copy(os.path.join(base, "f"), os.path.join(d, "f"))
        how = "signal=SIGKILL" if mode == "kill" else "error=" + mode.upper()
        status, err = run(kovra, base, text, f"{name}:{how}:when={k}", d)
        if mode != "kill":
            if name == "fallocate":
                if status != 0:
                    return f"a failed fallocate stopped the run: {err.strip()[:120]}"
                holds = edits
            elif f"session file s.ses: {REASON[mode]}" not in err or status != 1:
                return f"status {status}, said {err.strip()[:120]!r}"
        elif status != -9 and status != 137:
            return f"not killed (status {status})"
        undos = 2 if undolevels is None else undolevels
        rstatus, rerr, got = sc.recover(kovra, d, undos, undolevels, sc.sessionenv(d))
        if "no such session" in rerr or "damaged" in rerr or "not a session file" in rerr:
            return "refused: " + rerr.strip().splitlines()[0]
        if holds is None:
            return "exact" if not got else "a state before the first commit"
        return sc.judge(digests, got, {holds}, undolevels)
    finally:
        shutil.rmtree(d, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kovra", required=True)
    ap.add_argument("--edits", type=int, default=120)
    ap.add_argument("--size", type=int, default=1_000_000)
    ap.add_argument("--modes", default="kill,eio,enospc")
    ap.add_argument("--undolevels", type=int, default=None)
    ap.add_argument("--sync", action="store_true", help="set sync: commits are ordered by fdatasync")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--limit", type=int, default=0, help="at most this many calls per mode, spread over the run")
    ap.add_argument("--seed", type=int, default=7)
    opts = ap.parse_args()
    kovra = os.path.abspath(opts.kovra)
    base = tempfile.mkdtemp(prefix="kovra-injectcampaign-")
    failures = 0
    try:
        lines = sc.makefile(os.path.join(base, "f"), opts.size, opts.seed)
        edits = sc.makeedits(opts.seed, opts.edits, lines)
        text = script(edits, opts.undolevels, opts.sync)
        digests = sc.states(kovra, os.path.join(base, "f"), edits, opts.undolevels, sc.sessionenv(base))
        calls, records = trace(kovra, base, script(edits, opts.undolevels, True), opts.edits)
        if not opts.sync:
            calls = stored(calls, trace(kovra, base, text, opts.edits)[0])
            if calls is None:
                print("the run without sync does not write what the run with sync does")
                return 1
        session = [(c, c[3]) for c in calls if c[2]]
        if opts.limit and len(session) > opts.limit:
            # Some of each kind of write, spread over the run.
            bykind = collections.defaultdict(list)
            for item in session:
                bykind[item[0][0]].append(item)
            quota = -(-opts.limit // len(bykind))
            session = sorted((group[int(i * len(group) / min(quota, len(group)))]
                              for group in bykind.values() for i in range(min(quota, len(group)))),
                             key=lambda item: (item[0][0], item[0][1]))
        kinds = collections.Counter(c[0] for c, _ in session)
        print(f"{len(session)} writes to the session file: "
              + ", ".join(f"{k} {v}" for k, v in sorted(kinds.items())) + f"; {records} commit records")
        for mode in opts.modes.split(","):
            outcomes = collections.Counter()

            def one(item):
                call, before = item
                return call, before, point(kovra, base, text, digests, opts.undolevels, opts.edits, mode, call, before)

            with concurrent.futures.ThreadPoolExecutor(opts.jobs) as pool:
                for call, before, verdict in pool.map(one, session):
                    outcomes[verdict] += 1
                    if verdict != "exact":
                        failures += 1
                        print(f"  {mode} at {call[0]} #{call[1]} (committed: state {before}): {verdict}", flush=True)
            print(f"{mode:7} {len(session):5} points: " + ", ".join(f"{k} {v}" for k, v in sorted(outcomes.items())),
                  flush=True)
    finally:
        shutil.rmtree(base, ignore_errors=True)
    print("all recoveries exact" if failures == 0 else f"{failures} points wrong")
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
