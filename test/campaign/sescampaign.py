"""The parts the session campaigns share: a text file, a script of small
edits each followed by a note of its number, the states the script goes
through (as SHA-1 digests, from a run that is not disturbed), and a
recovery that reports the recovered state and the states its undo steps
give.

An edit never fails: the generator follows the number of lines, so that
every address lies inside the buffer and every substitution matches.
"""
import hashlib
import os
import random
import shutil
import subprocess
import tempfile
import time

BUSY = []  # recoveries that found the file busy for a moment

WORDS = ["alpha", "beta", "gamma", "delta", "word", "sword", "pattern", "x", "session", "block"]


def makefile(path, size, seed=1):
    """Lines of 3 to 12 words, size bytes or a little more."""
    rnd = random.Random(seed)
    out, n = [], 0
    while n < size:
        line = " ".join(rnd.choice(WORDS) for _ in range(rnd.randint(3, 12))) + "\n"
        out.append(line)
        n += len(line)
    with open(path, "w") as f:
        f.write("".join(out))
    return len(out)


def makeedits(seed, count, lines, wholefile=True):
    """count ex edits for a buffer of `lines` lines: appends, deletions,
    substitutions of one line and of ranges, moves, copies and (with
    wholefile) substitutions of every line."""
    rnd = random.Random(seed)
    edits = []
    n = lines
    for i in range(1, count + 1):
        r = rnd.random()
        a = rnd.randint(1, n)
        if r < 0.25:
            edits.append(f"$a\nappended {i} {rnd.choice(WORDS)}\n.")
            n += 1
        elif r < 0.40 and n > 100:
            edits.append(f"{a}d")
            n -= 1
        elif r < 0.55:
            edits.append(f"{a}s/$/ s{i}/")
        elif r < 0.65:
            b = min(n, a + rnd.randint(0, 40))
            edits.append(f"{a},{b}s/^/r{i} /")
        elif r < 0.90:
            # the destination of a move or a copy lies outside its range
            b = min(n, a + rnd.randint(0, 20))
            dest = rnd.choice([rnd.randint(0, a - 1), rnd.randint(b, n)])
            if r < 0.78 and n > 100:
                edits.append(f"{a},{b}m{dest}")
            else:
                edits.append(f"{a},{b}t{dest}")
                n += b - a + 1
        elif wholefile and r < 0.91:
            edits.append("%s/$/+/")
        else:
            edits.append(f"{a}s/^/p{i} /")
    return edits


def options(undolevels=None, sync=False):
    text = ""
    if undolevels is not None:
        text += f"set undolevels={undolevels}\n"
    if sync:
        text += "set sync\n"
    return text


def script(edits, undolevels=None, sync=False):
    """The edits, each followed by a note of its number in p.log."""
    return options(undolevels, sync) + "".join(f"{e}\n!echo {i} >>p.log\n" for i, e in enumerate(edits, 1))


def states(kovra, file, edits, undolevels=None, env=None):
    """The digest of the buffer before the first edit and after each one."""
    with tempfile.TemporaryDirectory(prefix="kovra-states-") as d:
        shutil.copy(file, os.path.join(d, "f"))
        text = options(undolevels) + "w !sha1sum >>hashes\n" + "".join(
            f"{e}\nw !sha1sum >>hashes\n" for e in edits)
        r = subprocess.run([kovra, "-s", "f"], input=text.encode(), cwd=d, env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if r.returncode != 0:
            raise RuntimeError("the reference run failed: " + r.stderr.decode(errors="replace")[:300])
        with open(os.path.join(d, "hashes")) as h:
            digests = [line.split()[0] for line in h]
    if len(digests) != len(edits) + 1:
        raise RuntimeError(f"the reference run gave {len(digests)} states for {len(edits)} edits")
    return digests


def recover(kovra, d, undos, undolevels=None, env=None):
    """Runs kovra -r on d/s.ses: (exit status, standard error, the digests
    of the recovered buffer f and of the state after each undo)."""
    text = "buffer f\n" + options(undolevels) + "w !sha1sum >>rec\n" + "undo\nw !sha1sum >>rec\n" * undos
    rec = os.path.join(d, "rec")
    # A child the killed editor had just started may hold the file open
    # (and so its lock) until it has started its program: "busy" for a
    # moment.
    for _ in range(200):
        if os.path.exists(rec):
            os.remove(rec)
        r = subprocess.run([kovra, "-r", "-f", "s.ses", "-s"], input=text.encode(), cwd=d, env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if b"session file busy" not in r.stderr:
            break
        BUSY.append(d)
        time.sleep(0.05)
    digests = []
    if os.path.exists(rec):
        with open(rec) as h:
            digests = [line.split()[0] for line in h]
    return r.returncode, r.stderr.decode(errors="replace"), digests


def undos_expected(digests, m, undolevels):
    """What the undo steps after a recovery of state m must give: with
    undolevels 0 the first undo goes back one state and the second returns;
    otherwise each goes back one, as far as the kept versions reach."""
    if undolevels in (None, 0):
        return [digests[m - 1], digests[m]] if m >= 1 else []
    return [digests[m - k] for k in range(1, min(undolevels, m) + 1)]


def judge(digests, got, m_allowed, undolevels):
    """The verdict on one recovery: 'exact' when the recovered state is one
    of m_allowed and every undo step gives the state before; else why not."""
    if not got:
        return "nothing recovered"
    if got[0] not in digests:
        return "a text that never existed"
    m = digests.index(got[0])
    if m not in m_allowed:
        return f"state {m}, not {'/'.join(map(str, m_allowed))}"
    want = undos_expected(digests, m, undolevels)
    if got[1:] != want[:len(got) - 1] or len(got) - 1 < len(want):
        return f"state {m}, but the undo steps gave {len(got) - 1} of {len(want)} states right"
    return "exact"


def sessionenv(d):
    """An environment that keeps kovra's files inside d."""
    env = dict(os.environ)
    env.update(HOME=d, KOVRAPATH=os.path.join(d, ".kovra"), SESSIONPATH=d, TMPDIR=d)
    return env
