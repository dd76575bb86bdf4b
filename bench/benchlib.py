"""Helpers the workload scripts share."""
import hashlib
import os
import random

# The words of the generated texts. "utf8" has about a third of its letters
# multi-byte (Cyrillic, Greek, accented Latin and a CJK character) and keeps
# the ASCII words the workloads look for ("word", "pattern").
VOCABS = {
    "ascii": ["alpha", "word", "beta", "gamma", "words", "sword", "delta", "x"],
    "utf8": ["альфа", "word", "βήτα", "gamma", "wörds", "sword", "délta", "x", "中"],
}


def makewords(path, megabytes, text="ascii"):
    """Lines of 3 to 14 words, one in four carrying "pattern", to the size
    given in megabytes of bytes."""
    vocab = VOCABS[text]
    rnd = random.Random(megabytes)
    target = megabytes * 1024 * 1024
    with open(path, "w", encoding="utf-8") as f:
        n = line = 0
        while n < target:
            words = [rnd.choice(vocab) for _ in range(rnd.randint(3, 14))]
            if line % 4 == 0:
                words.insert(rnd.randint(0, len(words)), "pattern")
            out = " ".join(words) + "\n"
            f.write(out)
            n += len(out.encode())
            line += 1


def multibyteshare(path):
    """The share of a text's letters (all but blanks) that take more than one byte."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    letters = [c for c in text if not c.isspace()]
    return sum(1 for c in letters if ord(c) > 127) / max(1, len(letters))


def digest(path):
    """The SHA-1 of a file, or None when it does not exist."""
    if not os.path.exists(path):
        return None
    h = hashlib.sha1()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            h.update(chunk)
    return h.hexdigest()
