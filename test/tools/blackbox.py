#!/usr/bin/env python3
"""Runs one black-box case against the real kovra binary.

A case is either a directory or a single *.t file.

Directory form:
  args        command-line arguments, shell-quoted (one line)
  env         extra environment, NAME=VALUE per line
  stdin       standard input
  in/         files placed in the working directory before the run
  expect/     files that must exist afterwards, byte for byte
  absent      names (one a line) that must not exist afterwards
  stdout, stderr, status   expected output and exit status
  check       a shell script run in the working directory afterwards;
              exit 0 passes, 77 skips, anything else fails
  skip-unless a shell command; the case is skipped when it fails

File form: header lines "args: ...", "env: NAME=VALUE", "skip-unless: ...",
then sections introduced by "--- NAME" (stdin, stdout, stderr, status,
check, absent, in/FILE, expect/FILE, home/FILE). "--- NAME noeol" drops the
section's final newline. A line "<<< FILE" inside a section stands for the
contents of FILE, relative to the case file (shared expected texts). A
missing stdout or stderr must be empty, a missing
status must be 0; "--- stdout any" leaves it unchecked.

Each run has a fresh temporary directory as its working directory, with HOME
at <tmp>/home and KOVRAPATH at <tmp>/home/.kovra, so no user configuration
leaks in. In args, env, expected output and check, @TMP@ is the temporary
directory, @HOME@ the home directory, @SRC@ the source tree and @KOVRA@ the
binary under test (for checks that start further kovra processes).
"""
import argparse
import difflib
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

SRC = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class Case:
    def __init__(self):
        self.args = ""
        self.env = []
        self.skip_unless = None
        self.stdin = b""
        self.files = {}      # relative path -> bytes, placed before the run
        self.expect = {}     # relative path -> bytes, checked after
        self.absent = []
        self.stdout = b""
        self.stderr = b""
        self.status = 0
        self.check = None
        self.timeout = 60


def read_dir(path):
    c = Case()

    def get(name):
        p = os.path.join(path, name)
        if os.path.exists(p):
            with open(p, "rb") as f:
                return f.read()
        return None

    if (v := get("args")) is not None:
        c.args = v.decode().strip()
    if (v := get("env")) is not None:
        c.env = [l for l in v.decode().splitlines() if l.strip()]
    if (v := get("skip-unless")) is not None:
        c.skip_unless = v.decode().strip()
    if (v := get("stdin")) is not None:
        c.stdin = v
    for name in ("stdout", "stderr"):
        if (v := get(name)) is not None:
            setattr(c, name, v)
    if (v := get("status")) is not None:
        c.status = int(v.decode().strip())
    if (v := get("absent")) is not None:
        c.absent = [l for l in v.decode().splitlines() if l.strip()]
    if (v := get("check")) is not None:
        c.check = v.decode()
    for sub, target in (("in", c.files), ("expect", c.expect), ("home", None)):
        root = os.path.join(path, sub)
        for dirpath, _, names in os.walk(root):
            for n in names:
                full = os.path.join(dirpath, n)
                rel = os.path.relpath(full, root)
                with open(full, "rb") as f:
                    data = f.read()
                if target is None:
                    c.files[os.path.join("home", rel)] = data
                else:
                    target[rel] = data
    return c


def read_file(path):
    c = Case()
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
        value = value.strip()
        if key == "args":
            c.args = value
        elif key == "env":
            c.env.append(value)
        elif key == "skip-unless":
            c.skip_unless = value
        elif key == "timeout":
            c.timeout = int(value)
        else:
            raise SystemExit(f"{path}: unknown header {key!r}")
    unchecked = set()
    while i < len(lines):
        header = lines[i][4:].decode().split()
        i += 1
        body = []
        while i < len(lines) and not lines[i].startswith(b"--- "):
            body.append(lines[i])
            i += 1
        data = b""
        for l in body:
            if l.startswith(b"<<< "):
                inc = os.path.join(os.path.dirname(path), l[4:].decode().strip())
                with open(inc, "rb") as f:
                    data += f.read()
            else:
                data += l + b"\n"
        name = header[0]
        flags = header[1:]
        if "noeol" in flags and data.endswith(b"\n"):
            data = data[:-1]
        if name == "stdin":
            c.stdin = data
        elif name in ("stdout", "stderr"):
            if "any" in flags:
                unchecked.add(name)
            setattr(c, name, data)
        elif name == "status":
            c.status = int(data.decode().strip())
        elif name == "check":
            c.check = data.decode()
        elif name == "absent":
            c.absent = [l for l in data.decode().splitlines() if l.strip()]
        elif name.startswith("in/"):
            c.files[name[3:]] = data
        elif name.startswith("home/"):
            c.files[name] = data
        elif name.startswith("expect/"):
            c.expect[name[7:]] = data
        else:
            raise SystemExit(f"{path}: unknown section {name!r}")
    for name in unchecked:
        setattr(c, name, None)
    return c


def diff(label, want, got):
    w = want.decode(errors="replace").splitlines(keepends=True)
    g = got.decode(errors="replace").splitlines(keepends=True)
    out = "".join(difflib.unified_diff(w, g, f"expected {label}", f"actual {label}"))
    if not out:
        out = f"{label}: expected {want!r}\n{label}:   actual {got!r}\n"
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kovra", required=True)
    ap.add_argument("--keep", action="store_true", help="keep the temporary directory")
    ap.add_argument("case")
    opts = ap.parse_args()
    case = read_dir(opts.case) if os.path.isdir(opts.case) else read_file(opts.case)

    tmp = tempfile.mkdtemp(prefix="kovra-bb-")
    home = os.path.join(tmp, "home")
    work = os.path.join(tmp, "work")
    os.makedirs(os.path.join(home, ".kovra"))
    os.makedirs(work)

    def subst(text):
        return (text.replace("@TMP@", tmp).replace("@HOME@", home).replace("@SRC@", SRC)
                .replace("@KOVRA@", os.path.abspath(opts.kovra)))

    def substb(data):
        return subst(data.decode(errors="surrogateescape")).encode(errors="surrogateescape")

    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("LC_", "KOVRA", "SESSIONPATH", "TAGPATH", "XDG_"))
           and k not in ("LANG", "OLDPWD", "INCLUDE", "TMP", "TEMP")}
    env.update(HOME=home, KOVRAPATH=os.path.join(home, ".kovra"), TMPDIR=tmp,
               SHELL="/bin/sh", TERM="dumb", LANG="C")
    env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
    for item in case.env:
        k, _, v = subst(item).partition("=")
        if v == "" and not item.endswith("="):
            env.pop(k, None)
        else:
            env[k] = v

    try:
        if case.skip_unless:
            r = subprocess.run(subst(case.skip_unless), shell=True, env=env, cwd=work,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if r.returncode != 0:
                print(f"SKIP: {case.skip_unless} failed")
                return 77
        for rel, data in case.files.items():
            full = os.path.join(tmp, rel) if rel.startswith("home/") else os.path.join(work, rel)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "wb") as f:
                f.write(data)
        argv = [opts.kovra] + shlex.split(subst(case.args))
        try:
            r = subprocess.run(argv, input=case.stdin, capture_output=True, env=env,
                               cwd=work, timeout=case.timeout)
        except subprocess.TimeoutExpired:
            print(f"FAIL: kovra did not finish within {case.timeout} s")
            return 1
        failures = []
        if case.stdout is not None and r.stdout != substb(case.stdout):
            failures.append(diff("stdout", substb(case.stdout), r.stdout))
        if case.stderr is not None and r.stderr != substb(case.stderr):
            failures.append(diff("stderr", substb(case.stderr), r.stderr))
        if r.returncode != case.status:
            failures.append(f"status: expected {case.status}, actual {r.returncode}\n")
        for rel, want in sorted(case.expect.items()):
            full = os.path.join(work, rel)
            if not os.path.exists(full):
                failures.append(f"{rel}: missing\n")
                continue
            with open(full, "rb") as f:
                got = f.read()
            if got != substb(want):
                failures.append(diff(rel, substb(want), got))
        for rel in case.absent:
            if os.path.lexists(os.path.join(work, subst(rel))):
                failures.append(f"{rel}: should not exist\n")
        if case.check is not None:
            c = subprocess.run(["/bin/sh", "-ec", subst(case.check)], env=env, cwd=work,
                               capture_output=True)
            if c.returncode == 77:
                print("SKIP: the check asked to skip")
                return 77
            if c.returncode != 0:
                failures.append("check failed:\n" + c.stdout.decode(errors="replace")
                                + c.stderr.decode(errors="replace"))
        if failures:
            print("FAIL: " + " ".join(argv))
            for f in failures:
                sys.stdout.write(f)
            return 1
        return 0
    finally:
        if opts.keep:
            print(f"kept {tmp}")
        else:
            shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
