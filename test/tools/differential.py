#!/usr/bin/env python3
"""Runs one ex script through kovra and through a peer editor's ex mode and
compares the results.

A case is a *.case file: header lines, then sections introduced by
"--- NAME".

Headers:
  compare: file output   what must agree (default "file"); "output" compares
                         what the script printed on standard output
  kovra-differs: REASON  the command deliberately means something else here:
                         kovra must give the kept result ("kovra-file" and
                         "kovra-output" sections), the peer's result is shown
                         but not judged
  peers: vim nvi         the peers the case is meant for (default both)
  locale: NAME           run both editors in that locale (LC_ALL) instead of
                         "C"; skipped when the system does not have it

Sections:
  in             the file the script edits (named "f")
  script         ex commands; the runner appends the write and the quit
  kovra-file     with kovra-differs: the file kovra must leave
  kovra-output   with kovra-differs: what kovra must print
  kovra-stderr   the errors kovra must report (none when absent)

A line "<<< FILE" inside a section stands for the contents of FILE, relative
to the case file. Exit status 77 when the peer is not installed or the case is
not meant for it.
"""
import argparse
import difflib
import locale
import os
import re
import shutil
import subprocess
import sys
import tempfile

PEERS = {
    # The peer's ex mode reading commands from standard input, silently. ex
    # starts on the last line, kovra's window on the first: the peers are
    # sent to line 1 so that scripts mean the same.
    "vim": lambda exe: [exe, "-u", "NONE", "-i", "NONE", "-N", "-n", "-e", "-s", "+1", "f"],
    "nvi": lambda exe: [exe, "-e", "-s", "-c", "1", "f"],
}
PROGRAMS = {"vim": ["vim"], "nvi": ["nvi", "nex"]}


def read_case(path):
    headers = {}
    sections = {}
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    i = 0
    while i < len(lines) and not lines[i].startswith(b"--- "):
        line = lines[i].decode()
        i += 1
        if not line.strip() or line.startswith("#"):
            continue
        key, _, value = line.partition(":")
        if key not in ("compare", "kovra-differs", "peers", "locale"):
            raise SystemExit(f"{path}: unknown header {key!r}")
        headers[key] = value.strip()
    while i < len(lines):
        name = lines[i][4:].decode().strip()
        i += 1
        data = b""
        while i < len(lines) and not lines[i].startswith(b"--- "):
            l = lines[i]
            i += 1
            if l.startswith(b"<<< "):
                inc = os.path.join(os.path.dirname(path), l[4:].decode().strip())
                with open(inc, "rb") as f:
                    data += f.read()
            else:
                data += l + b"\n"
        if name not in ("in", "script", "kovra-file", "kovra-output", "kovra-stderr"):
            raise SystemExit(f"{path}: unknown section {name!r}")
        sections[name] = data
    if "script" not in sections:
        raise SystemExit(f"{path}: no script section")
    return headers, sections


def run(argv, script, infile, env, timeout=60):
    """Runs an editor on a fresh copy of the input; (file, stdout, stderr, status)."""
    tmp = tempfile.mkdtemp(prefix="kovra-diff-")
    try:
        home = os.path.join(tmp, "home")
        os.makedirs(os.path.join(home, ".kovra"))
        work = os.path.join(tmp, "work")
        os.makedirs(work)
        with open(os.path.join(work, "f"), "wb") as f:
            f.write(infile)
        e = dict(env, HOME=home, KOVRAPATH=os.path.join(home, ".kovra"), TMPDIR=tmp)
        r = subprocess.run(argv, input=script, capture_output=True, cwd=work, env=e,
                           timeout=timeout)
        with open(os.path.join(work, "f"), "rb") as f:
            result = f.read()
        return result, r.stdout, r.stderr, r.returncode
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


# kovra replays its queued reports ("wrote f, ...") when it ends; the peers
# keep them to themselves in silent mode.
REPORTS = re.compile(rb"^(wrote |read |appended |\d+ (more )?lines (yanked|deleted|pasted|joined|[<>]ed)$)")
# nvi's complaint that standard error is no terminal
NVINOISE = b"Error: stderr: Inappropriate ioctl for device\n"


def tidy(out, peer):
    if peer is None:
        lines = out.split(b"\n")
        while len(lines) > 1 and REPORTS.match(lines[-2]):
            del lines[-2]
        return b"\n".join(lines)
    return out.replace(NVINOISE, b"") if peer == "nvi" else out


def diff(label, want, got):
    w = want.decode(errors="replace").splitlines(keepends=True)
    g = got.decode(errors="replace").splitlines(keepends=True)
    out = "".join(difflib.unified_diff(w, g, label[0], label[1]))
    return out or f"{label[0]}: {want!r}\n{label[1]}: {got!r}\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kovra", required=True)
    ap.add_argument("--peer", required=True, choices=sorted(PEERS))
    ap.add_argument("case")
    opts = ap.parse_args()
    headers, sections = read_case(opts.case)

    wanted = headers.get("peers", "vim nvi").split()
    if opts.peer not in wanted:
        print(f"SKIP: the case is not meant for {opts.peer}")
        return 77
    exe = next((p for p in map(shutil.which, PROGRAMS[opts.peer]) if p), None)
    if not exe:
        print(f"SKIP: {opts.peer} is not installed")
        return 77

    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("LC_", "KOVRA", "EXINIT", "VIMINIT", "NEXINIT", "XDG_"))
           and k not in ("LANG", "MYVIMRC", "VIM", "VIMRUNTIME")}
    env.update(SHELL="/bin/sh", TERM="dumb", LANG="C")
    if "locale" in headers:
        try:
            locale.setlocale(locale.LC_CTYPE, headers["locale"])
        except locale.Error:
            print(f"SKIP: no locale {headers['locale']}")
            return 77
        env["LC_ALL"] = headers["locale"]
    env.setdefault("ASAN_OPTIONS", "detect_leaks=0")

    infile = sections.get("in", b"")
    script = sections["script"]
    compare = headers.get("compare", "file").split()

    kfile, kout, kerr, kstatus = run([opts.kovra, "-s", "f"], script + b"w\n", infile, env)
    pfile, pout, _, _ = run(PEERS[opts.peer](exe), script + b"w!\nq!\n", infile, env)
    kout, pout = tidy(kout, None), tidy(pout, opts.peer)

    failures = []
    if kerr != sections.get("kovra-stderr", b""):
        failures.append(diff(("expected errors", "kovra errors"),
                             sections.get("kovra-stderr", b""), kerr))
    if "kovra-differs" in headers:
        # the peer's reading is shown for the record; kovra keeps its own
        if kfile != sections.get("kovra-file", infile):
            failures.append(diff(("kept result", "kovra file"),
                                 sections.get("kovra-file", infile), kfile))
        if "output" in compare and kout != sections.get("kovra-output", b""):
            failures.append(diff(("kept output", "kovra output"),
                                 sections.get("kovra-output", b""), kout))
        if not failures:
            print(f"kovra differs on purpose ({headers['kovra-differs']}); {opts.peer} gave:")
            sys.stdout.write(pfile.decode(errors="replace"))
    else:
        if "file" in compare and kfile != pfile:
            failures.append(diff((f"{opts.peer} file", "kovra file"), pfile, kfile))
        if "output" in compare and kout != pout:
            failures.append(diff((f"{opts.peer} output", "kovra output"), pout, kout))
    if failures:
        print(f"FAIL: {opts.case} against {opts.peer} (kovra status {kstatus})")
        for f in failures:
            sys.stdout.write(f)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
