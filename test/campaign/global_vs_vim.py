#!/usr/bin/env python3
"""Random global commands through kovra and vim, compared: short random
files, a random pattern, g or v, and a command from a list that deletes,
copies, moves, joins, substitutes and shifts lines around the selected one.
The written files must agree; a case where kovra fails (its first error
stops the command list, as the ex rules say, where vim goes on) is left out.

    test/campaign/global_vs_vim.py --kovra build/kovra [--cases 2000] [--seed 1]
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

COMMANDS = ["d", "t.", "t0", "t$", "m0", "m$", "j", ".,+1j", "+1d", "s/x/y/", "s/^/z/", ">", "-1d",
            ".,+2d", "t+2", "m+2", "co-2", "y|$put", "y|0put", ".,+1m$", "j!", "+1,+2d", "t-1", "-1,.j",
            "s/$/w/|t.", "+1m-2", "1d", "$d"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kovra", required=True)
    ap.add_argument("--cases", type=int, default=2000)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    if not shutil.which("vim"):
        print("vim is needed")
        return 77
    rnd = random.Random(args.seed)
    top = tempfile.mkdtemp(prefix="kovra-global-vim-")
    env = dict(os.environ, HOME=top, SESSIONPATH=top)
    path = os.path.join(top, "f")
    compared = differ = 0
    try:
        for _ in range(args.cases):
            lines = [rnd.choice(["x", "y", "xx", "xy", ""]) + str(i) for i in range(rnd.randint(3, 9))]
            text = "\n".join(lines) + "\n"
            g = f"{rnd.choice('gv')}/{rnd.choice(['x', 'y', '^', '1', '2$'])}/{rnd.choice(COMMANDS)}"
            with open(path, "w") as f:
                f.write(text)
            r = subprocess.run([os.path.abspath(args.kovra), "-s", path], input=f"{g}\nw\n".encode(),
                               capture_output=True, env=env, timeout=30)
            if r.returncode != 0:
                continue
            with open(path) as f:
                kovra = f.read()
            with open(path, "w") as f:
                f.write(text)
            subprocess.run(["vim", "-u", "NONE", "-i", "NONE", "-N", "-n", "-es", "-c", g, "-c", "wq", path],
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
            with open(path) as f:
                vim = f.read()
            compared += 1
            if kovra != vim:
                differ += 1
                print(f"{text!r} {g}: kovra {kovra!r} vim {vim!r}")
    finally:
        shutil.rmtree(top, ignore_errors=True)
    print(f"{compared} cases compared with vim (of {args.cases}), {differ} differ")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
