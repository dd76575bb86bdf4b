#!/usr/bin/env python3
"""Grammar fuzzing of the whole editor: random ex scripts over every ex
command, run through the real binary (the sanitizer build) with a time limit.

Each script is built from a small grammar of the ex language: addresses and
ranges, every command of the command table with arguments of its kind,
patterns, replacements and flags, options (numbers of every size, texts,
one-of words), expressions, control flow, cut buffers, files in a private
directory (names with blanks, quotes, "$(...)", "!" and ">>"), filters and
shell commands from a harmless list with "%" and "#" in every kind of
quoting. (No name of an endless device: a filter reading "#" would never
end; the write failures have their own campaign, test/campaign/save_inject.py.) Each runs as `kovra -s f` in a fresh directory with a private HOME
and SESSIONPATH. A script fails when:

  - a sanitizer reports anything ("runtime error", "AddressSanitizer", ...)
  - it does not end within the time limit (a hang)
  - it dies of a signal
  - it ends normally and leaves a session file behind
  - a file named "pwned" appears (a name ran as a shell command)

Failing scripts are kept in --keep (default fuzz-failures/) as NNNNNN.ex
with the reason beside them; the run is repeatable from --seed.

    test/fuzz/exgrammar.py --kovra build-test/kovra --scripts 100000 [--jobs 4]
                           [--seed 1] [--timeout 20]
"""
import argparse
import multiprocessing
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# ---------------------------------------------------------------- the grammar

NAMES = ["f", "g", "h", "sub/x", "new", "with space", "$(touch pwned)", "a'b", 'a"b', "`touch pwned`",
         "x;touch pwned", "\\!bang", "*.t", "sub/*", "/dev/null", "%", "#", "#1", "~/h",
         "ed\\ it", "a\\\\b", "long" * 20, ".hidden", "t.t"]
SHELLWORDS = ["cat", "sort", "tr a-z A-Z", "true", "false", "echo hi", "wc -l", "exit 3", "sed s/a/b/",
              "head -c 5", "printf x", "nosuchcommand-kovra", "rev", "cat -n", "tac"]
PATTERNS = ["a", "x", "^", "$", ".", "^$", "a*", "x\\?", "[a-c]", "[^a]", "\\<w", "w\\>", "\\(a\\)\\1",
            ".*", "b\\{2\\}", "\\d", "[[:alpha:]]", "~", "", "a\\|b", "[", "\\(", "*", "x\\{1,3\\}", "\\n",
            "\\=x", "e$", "[/]", "\\/", "ö", "\\s\\+"]
REPLACEMENTS = ["b", "&&", "\\1", "~", "\\u&", "\\U&\\E", "\\L&", "", "x\\ny", " \\n\\e\\~", "\\r", "&x&",
                "\\", "a\\/b", "~~", "%", "\\0"]
SUBFLAGS = ["", "g", "c", "x", "p", "#", "l", "gp", ".2", "g.2", "3", "gx", "cg", "i", ".", "gg"]
OPTIONS_NUM = ["ts", "sw", "ul", "tw", "wm", "report", "window", "scroll", "sidescroll", "taglength",
               "modelines", "nearscroll", "pollfrequency", "sentencegap", "verbose", "exitcode", "keytime",
               "usertime", "animation", "hardtabs", "lpcolumns", "lplines", "blkcache", "blkhash", "blkgrow",
               "errlines", "columns", "lines"]
OPTIONS_BOOL = ["ai", "ic", "magic", "ws", "wa", "ed", "gd", "sre", "list", "number", "autotab", "autoprint",
                "autowrite", "beautify", "terse", "exrefresh", "warn", "prompt", "remap", "tagstack",
                "readonly", "modified", "edited", "retain", "locked", "novice", "nonascii"]
OPTIONS_TEXT = [("readeol", ["unix", "dos", "mac", "text", "binary", "x"]),
                ("writeeol", ["unix", "dos", "mac", "same", "text", "binary"]),
                ("inputtab", ["tab", "spaces", "ex", "filename", "identifier"]),
                ("putstyle", ["character", "line", "rectangle"]),
                ("encoding", ["utf-8", "latin1"]),
                ("sentenceend", [".!?", "", "x"]), ("matchchar", ["[]{}()", "<>"]),
                ("true", ["yes", "T"]), ("false", ["no", ""]), ("directory", ["sub", "nosuch", "."]),
                ("tags", ["tags", "!true", "sub/tags:tags"]), ("equalprg", ["fmt", "sort"]),
                ("a", ["hello", "1"]), ("z", ["x y", ""])]
NUMBERS = ["0", "1", "2", "3", "7", "8", "80", "1000", "-1", "99999", "2147483647", "2147483648",
           "4611686018427387904", "9223372036854775807", "-9223372036854775808", "99999999999999999999",
           "1.5", "0x10", "012", "", "x"]
FUNCTIONS = ["strlen", "toupper", "tolower", "isnumber", "htmlsafe", "hex", "octal", "char", "dirext",
             "quote", "unquote", "exists", "dirperm", "dirfile", "dirname", "basename", "fileeol",
             "kovrapath", "getcwd", "absolute", "buffer", "alias", "feature", "knownsyntax", "current",
             "nosuch"]
OPERATORS = ["+", "-", "*", "/", "%", "<<", ">>", "&", "|", "^", "==", "!=", "<", ">", "<=", ">=", "&&",
             "||", ";", ",", "?", ":", "!", "~", "="]
CUTBUFFERS = ["a", "b", "A", "1", "9", "^", "<", ">", "\"", "@", "z", "."]


class Gen:
    def __init__(self, rnd):
        self.r = rnd

    def pick(self, seq):
        return self.r.choice(seq)

    def chance(self, p):
        return self.r.random() < p

    def number(self):
        return self.pick(NUMBERS) if self.chance(0.4) else str(self.r.randint(0, 12))

    def name(self):
        return self.pick(NAMES)

    def address(self):
        forms = ["", ".", "$", "1", "2", "0", str(self.r.randint(1, 40)), "'a", "`b", "/a/", "?x?",
                 "/" + self.pick(PATTERNS) + "/", ".+1", ".-1", "+", "-", "$-2", "+3", "'a+1", "99999999",
                 "/a/;/b/", "\\/", "\\?", "\\&"]
        return self.pick(forms)

    def range(self):
        k = self.r.random()
        if k < 0.35:
            return ""
        if k < 0.5:
            return "%"
        if k < 0.8:
            return self.address()
        return self.address() + self.pick([",", ";"]) + self.address()

    def expr(self, depth=0):
        k = self.r.random()
        if depth > 3 or k < 0.3:
            return self.pick([self.number(), '"text"', '"a b"', "'A'", "'\\n'", "$1", "$HOME", "$nosuch",
                              "ts", "sw", "filename", "bufname", "nosuchoption", '"dir"', '"\\t"', "0x1f"])
        if k < 0.55:
            return self.expr(depth + 1) + self.pick(OPERATORS) + self.expr(depth + 1)
        if k < 0.7:
            return self.pick(FUNCTIONS) + "(" + self.expr(depth + 1) + ")"
        if k < 0.8:
            return "(" + self.expr(depth + 1) + ")"
        if k < 0.9:
            return self.expr(depth + 1) + "?" + self.expr(depth + 1) + ":" + self.expr(depth + 1)
        return self.pick(["!", "~", "-"]) + self.expr(depth + 1)

    def shellcmd(self):
        """A harmless command with "%" or "#" in some kind of quoting."""
        word = self.pick(SHELLWORDS)
        if self.chance(0.5):
            sub = self.pick(["%", "#", "\\@"])
            word += self.pick([" " + sub, ' "' + sub + '"', " '" + sub + "'", ' "$(printf \\%s ' + sub + ')"',
                               " `printf \\%s " + sub + "`", ' "${X:-' + sub + '}"', " x" + sub + "y",
                               " \\" + sub])
        if self.chance(0.2):
            word += " | " + self.pick(SHELLWORDS)
        return word

    def text_lines(self):
        lines = [self.pick(["a", "b b", "", "x y z", "\tindented", "  two", "a.", "(x)", "ö ü", "\x01\x7f",
                            "w" * self.r.randint(1, 300), "a\\", "."[:0] + "end"]) for _ in
                 range(self.r.randint(0, 4))]
        return "\n" + "\n".join(lines) + ("\n" if lines else "") + "."

    def command(self, depth=0):
        g = self
        c = g.r.randint(0, 74)
        # Inside global a command gets one address: a whole range copied for
        # every line makes the work grow without bound, as in any editor.
        rng = g.range if depth == 0 else g.address
        n = g.number
        if c == 0:
            return rng() + g.pick(["a", "i", "c", "append", "insert", "change"]) + g.pick(["", "!"]) + g.text_lines()
        if c == 1:
            return rng() + g.pick(["d", "y", "delete", "yank"]) + g.pick(["", " " + g.pick(CUTBUFFERS),
                                                                           ' "' + g.pick(CUTBUFFERS), " 3", " a 2"])
        if c in (2, 3):
            cmd = "" if depth > 1 else g.command(depth + 1)
            return rng() + g.pick(["g", "v", "g!", "global", "vglobal"]) + "/" + g.pick(PATTERNS) + "/" + cmd
        if c in (4, 5, 6):
            return rng() + g.pick(["s", "substitute"]) + "/" + g.pick(PATTERNS) + "/" + g.pick(REPLACEMENTS) + \
                "/" + g.pick(SUBFLAGS) + g.pick(["", " 2", " 99999999"])
        if c == 7:
            return rng() + g.pick(["&", "~", "&&", "s", "&g", "~g"])
        if c == 8:
            return rng() + g.pick(["j", "join", "j!"]) + g.pick(["", " 3", " 0"])
        if c in (9, 10):
            return rng() + g.pick(["t", "co", "m", "copy", "move"]) + g.pick([" ", ""]) + g.address()
        if c == 11:
            return rng() + g.pick(["p", "l", "nu", "#", "print", "list", "number"]) + g.pick(["", " 3", "p", "l#"])
        if c == 12:
            return g.address() + g.pick(["pu", "put"]) + g.pick(["", " " + g.pick(CUTBUFFERS), "!"])
        if c == 13:
            return g.address() + "r " + g.pick([g.name(), "!" + g.shellcmd()])
        if c == 14:
            return rng() + g.pick(["<", ">", ">>", "<<", ">!", ">>>"]) + g.pick(["", " 2", " 999999"])
        if c == 15:
            return g.pick(["u", "undo", "redo", "u 2", "redo 3", "undo 0", "undo x", "U"])
        if c in (16, 17):
            return rng() + g.pick(["w", "w!", "write"]) + g.pick(["", " " + g.name(), " >> " + g.name(),
                                                                   " >>", " !" + g.shellcmd(), ">>" + g.name()])
        if c == 18:
            return g.address() + "z" + g.pick(["", "+", "-", ".", "=", "^", "5", "=3", "#l", "x", "99999999999"])
        if c == 19:
            return g.pick(["set", "se"]) + " " + " ".join(g.setitem() for _ in range(g.r.randint(1, 3)))
        if c == 20:
            return "let " + g.pick(["a", "b", "report", "ts", "sw", "nosuch", "wm"]) + "=" + g.expr()
        if c in (21, 22):
            return g.pick(["calculate", "echo", "eval", "if", "message", "warning", "error"]) + " " + g.expr()
        if c == 23:
            # these take one line: what follows on further lines always runs
            inner = "" if depth > 1 else g.command(depth + 1)
            return g.pick(["then", "else", "try"]) + " " + ("p" if "\n" in inner else inner)
        if c == 24:
            body = "" if depth > 1 else g.command(depth + 1)
            # the counter goes up first, so that the loop ends whatever the body does
            v = "ijk"[depth]  # nested loops count with their own variables
            return f"let {v}=0\nwhile {v}<{g.r.randint(0, 5)}\ndo {{\nlet {v}={v}+1\n{body}\n}}"
        if c == 25:
            return g.pick(["alias", "unalias"]) + " " + g.pick(["x", "ll", "w2", "x-y", "s"]) + " " + \
                g.pick(["", "echo !*", "s/!1/!2/", "!!echo !$", "e !(f)1", "!%p", "echo !?", "{\necho a\necho b\n}"])
        if c == 26:
            return g.pick(["x", "ll", "w2"]) + g.pick(["", " a b", "!", " 1 2 3"])
        if c == 27:
            return "!" + g.shellcmd() if not g.chance(0.5) else rng() + "!" + g.shellcmd()
        if c == 28:
            return g.pick(["e", "e!", "edit", "ex"]) + " " + g.pick([g.name(), "#", "+/a " + g.name(), "+$ f"])
        if c == 29:
            return g.pick(["n", "next", "N", "prev", "rew", "last", "wn", "args"]) + \
                g.pick(["", " f g", " *.t", "!", " " + g.name()])
        if c == 30:
            return g.pick(["b", "buffer", "buffer!", "bb", "sbb"]) + g.pick(["", " f", " 1", " #", " nosuch", " Kovra ex history"])
        if c == 31:
            return g.pick(["k", "mark"]) + " " + g.pick(["a", "b", "z", "A", "1", ""])
        if c == 32:
            return g.pick(["f", "file", "="]) + g.pick(["", " " + g.name(), " f"])
        if c == 33:
            return g.pick(["cd", "chdir", "cd!"]) + " " + g.pick(["sub", "nosuch", "~", "-", ""])
        if c == 34:
            return g.pick(["so", "source", "source!", "safer", "safer!"]) + " " + g.pick([g.name(), "script.ex", "nosuch"])
        if c == 35:
            return g.pick(["mkexrc", "mkexrc!", "mkexrc sub/rc"])
        if c == 36:
            return g.pick(["@", "@a", "@b", "@@", "@1"])
        if c == 37:
            return g.pick(["dig", "digraph", "digraph!"]) + g.pick(["", " ae æ", " a", " xy \xff", "! a b 300"])
        if c == 38:
            return g.pick(["version", "ve"])
        if c == 39:
            return g.pick(["map", "unmap", "ab", "unab", "break", "unbreak", "map!"]) + g.pick(["", " x", " x y", " x visual dd"])
        if c == 40:
            return g.pick(["color", "display", "normal", "gui", "help", "help ex", "help :s", "help set ts",
                           "display hex", "display html", "display syntax c", "display nosuch"])
        if c == 41:
            return g.pick(["tag", "stag", "pop", "pop!", "stack", "browse", "sbrowse"]) + g.pick(["", " main", " x"])
        if c == 42:
            return g.pick(["split", "new", "snew", "sall", "all echo", "window", "window +", "wi ++", "only",
                           "close", "sn", "sN", "srew", "sla"]) + g.pick(["", " f", "!"])
        if c == 43:
            return g.pick(["shell", "stop", "suspend", "sus!"])
        if c == 44:
            return g.pick(["cc", "make", "errlist", "errlist!"]) + g.pick(["", " x", " !true"])
        if c == 45:
            return rng() + g.pick(["lpr", "lpr!"]) + g.pick(["", " " + g.name(), " !cat", " >>lp.out"])
        if c == 46:
            return g.pick(["visual", "open", "vi", "o"]) + g.pick(["", " f"])
        if c == 47:
            return g.address() + g.pick(["goto", "go", ""]) 
        if c == 48:
            return '" a comment ' + g.name()
        if c == 49:
            return rng() + "normal" + g.pick(["", " x", " dd"])
        if c == 50:
            if depth >= 2:
                return "p"
            first = g.command(depth + 1)
            # after a shell command or filter the rest of the line is the shell's
            return first if "!" in first or "\n" in first else first + "|" + g.command(depth + 1)
        if c == 51:
            return g.pick(["(f)", "(g)", "(1)", "(nosuch)", "1:"]) + g.command(depth + 1) if depth < 2 else "p"
        if c == 52:
            return g.pick(["q", "quit", "q!", "wq", "x", "xit", "wq " + g.name(), "qa", "qall!"]) if g.chance(0.3) else "p"
        if c in (53, 54):
            return rng() + g.pick(["d", "p", "y a", "j", ">", "t$", "m0", "s/a/b/g"])
        return rng() + g.pick(["p", "d", "t.", "m$", "j!", "<", "y", "&&"])

    def setitem(self):
        k = self.r.random()
        if k < 0.45:
            return self.pick(OPTIONS_NUM) + "=" + self.number()
        if k < 0.7:
            return self.pick(["", "no", "neg", "inv"]) + self.pick(OPTIONS_BOOL)
        if k < 0.9:
            name, words = self.pick(OPTIONS_TEXT)
            return name + "=" + self.pick(words)
        return self.pick(["all", "everything", "ts?", "buf?", "win?", "", "x=1", "ai=1", "nots", "\"q\""])

    def script(self):
        # A script stops at its first error: most commands run under try,
        # which goes on whatever they do; the commands that take the
        # following lines run bare.
        cmds = []
        for _ in range(self.r.randint(3, 40)):
            c = self.command()
            cmds.append(c if "\n" in c or self.chance(0.03) else "try " + c)
        # the printer's output goes to a file of the directory
        return "set lpout=lp.out\n" + "\n".join(cmds) + "\n"


def initialfile(rnd):
    words = ["a", "b", "x", "w", "xy", "aa bb", "", "\tx", "ö", "e", "a.", "b b b"]
    return "".join(" ".join(rnd.choice(words) for _ in range(rnd.randint(0, 4))) + "\n"
                   for _ in range(rnd.randint(0, 25)))


# ---------------------------------------------------------------- running

REPORTS = ("runtime error", "AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer",
           "ERROR: ", "SUMMARY: ")
# Fatal ends keep the session file for -r on purpose.
FATAL = ("session file kept", "session file full", "no memory", "blkwrite failed", "blksync failed",
         "blkread failed")


def runone(job):
    # The machine's own trouble (a full disk) is not the editor's: the script
    # runs again once its directory can be made.
    for attempt in range(60):
        try:
            return runin(job)
        except OSError as e:
            if attempt == 59:
                return job[2], f"environment: {e}", "", "", 0.0
            time.sleep(10)


def runin(job):
    kovra, seed, index, timeout, keep, src = job
    rnd = random.Random(seed * 1_000_003 + index)
    script = Gen(rnd).script()
    top = tempfile.mkdtemp(prefix="kovra-fuzz-")
    try:
        home = os.path.join(top, "home")
        work = os.path.join(top, "work")
        for d in (home, os.path.join(home, ".kovra"), work, os.path.join(work, "sub"), os.path.join(home, "state")):
            os.makedirs(d, exist_ok=True)
        with open(os.path.join(work, "f"), "w") as f:
            f.write(initialfile(rnd))
        for name, text in (("g", "one\ntwo\n"), ("t.t", "tt\n"), ("script.ex", "p\n1d\n"),
                           (os.path.join("sub", "x"), "x\n")):
            with open(os.path.join(work, name), "w") as f:
                f.write(text)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "SESSIONPATH": home,
               "TMPDIR": os.path.join(home, "state"), "SHELL": "/bin/sh", "TERM": "dumb",
               "KOVRAPATH": os.path.join(src, "lib"),
               "ASAN_OPTIONS": "detect_leaks=1:abort_on_error=0:exitcode=86",
               "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=0"}
        start = time.monotonic()
        try:
            p = subprocess.run([kovra, "-s", "f"], cwd=work, env=env, input=script.encode(errors="replace"),
                               capture_output=True, timeout=timeout, start_new_session=True)
        except subprocess.TimeoutExpired as e:
            return index, "hang", script, (e.stderr or b"").decode(errors="replace")[-2000:], time.monotonic() - start
        err = p.stderr.decode(errors="replace")
        why = None
        if any(r in err for r in REPORTS):
            why = "sanitizer"
        elif p.returncode < 0:
            why = f"signal {-p.returncode}"
        elif p.returncode == 86:
            why = "sanitizer"
        elif os.path.exists(os.path.join(work, "pwned")) or os.path.exists(os.path.join(work, "sub", "pwned")):
            why = "a name ran as a command"
        elif not any(f in err for f in FATAL):
            left = [n for n in os.listdir(home) if n.startswith("KVR")]
            if left:
                why = "session file left: " + " ".join(left)
        return index, why, script, err[-4000:], time.monotonic() - start
    finally:
        shutil.rmtree(top, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kovra", required=True)
    ap.add_argument("--scripts", type=int, default=1000)
    ap.add_argument("--first", type=int, default=0, help="index of the first script")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 3))
    ap.add_argument("--timeout", type=float, default=20.0, help="seconds one script may take")
    ap.add_argument("--keep", default="fuzz-failures")
    ap.add_argument("--show", type=int, help="print script N and exit")
    args = ap.parse_args()
    src = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    if args.show is not None:
        sys.stdout.write(Gen(random.Random(args.seed * 1_000_003 + args.show)).script())
        return 0
    kovra = os.path.abspath(args.kovra)
    jobs = ((kovra, args.seed, i, args.timeout, args.keep, src)
            for i in range(args.first, args.first + args.scripts))
    failures = {}
    done = 0
    slowest = 0.0
    began = time.monotonic()
    with multiprocessing.Pool(args.jobs) as pool:
        for index, why, script, err, took in pool.imap_unordered(runone, jobs, chunksize=8):
            done += 1
            slowest = max(slowest, took)
            if why:
                failures.setdefault(why.split(":")[0], []).append(index)
                os.makedirs(args.keep, exist_ok=True)
                base = os.path.join(args.keep, f"{index:06d}")
                with open(base + ".ex", "w") as f:
                    f.write(script)
                with open(base + ".why", "w") as f:
                    f.write(why + "\n\n" + err)
            if done % 1000 == 0:
                print(f"{done} scripts, {sum(map(len, failures.values()))} failed, "
                      f"{time.monotonic() - began:.0f} s", flush=True)
    print(f"{done} scripts (seed {args.seed}, from {args.first}) in {time.monotonic() - began:.0f} s, "
          f"slowest {slowest:.1f} s")
    for why, which in sorted(failures.items()):
        print(f"  {why}: {len(which)} (first {min(which)})")
    if not failures:
        print("  no sanitizer report, no hang, no signal, no session file left, nothing run by a name")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
