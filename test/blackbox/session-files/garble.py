#!/usr/bin/env python3
"""garble.py SESSION BUFFER HOW OUT: writes OUT, a copy of the session file
SESSION with one fault put into it, at the buffer named BUFFER where the
fault concerns a buffer. `garble.py --list` names the faults that must be
refused, each with the reason the refusal gives ("notsession", "format",
"damaged"); `text-damaged` is the one that costs only the buffer.

Faults a crash cannot make are written with their check sums put right, so
that what is refused is the structure, not the sum."""
import struct
import sys


def crc32c(data, crc=0):
    crc ^= 0xFFFFFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ (0x82F63B78 if crc & 1 else 0)
    return crc ^ 0xFFFFFFFF


def u(d, at, n):
    return int.from_bytes(d[at:at + n], "little")


def p(d, at, n, v):
    d[at:at + n] = int(v).to_bytes(n, "little")


class Session:
    """The parts of a session file the faults need."""

    def __init__(self, d, name):
        self.d = d
        roots = []
        for slot in (0, 1):
            r = d[slot * 512:slot * 512 + 512]
            if len(r) == 512 and r[:6] == b"KVRSES" and u(r, 508, 4) == crc32c(r[:508]):
                roots.append((u(r, 16, 8), slot))
        if not roots:
            sys.exit("garble.py: no valid commit record")
        self.slot = max(roots)[1]
        r = self.slot * 512
        self.bs = u(d, r + 8, 4)
        self.nblocks = u(d, r + 32, 4)
        self.dir = u(d, r + 36, 4)
        self.pages = [u(d, r + 44 + 4 * i, 4) for i in range(u(d, r + 40, 4))]
        self.record = None
        for pg in self.pages:
            at = pg * self.bs + 4
            for _ in range(u(d, pg * self.bs + 2, 2)):
                namelen = u(d, at + 4, 2)
                if d[at] == 0 and d[at + 56:at + 56 + namelen] == name.encode():
                    self.record, self.page = at, pg
                at += 56 + namelen
        if self.record is None:
            sys.exit(f"garble.py: no buffer {name}")
        self.root = u(d, self.record + 8, 4)
        self.height = d[self.record + 2]
        if self.root == 0 or self.height == 0:
            sys.exit(f"garble.py: buffer {name} needs a tree of two levels")
        self.leaf = u(d, self.root * self.bs + 4, 4)
        self.text = u(d, self.leaf * self.bs + 4, 4)

    def block(self, n):
        return n * self.bs

    def fixsum(self, n):
        at = self.block(n)
        p(self.d, at + self.bs - 4, 4, crc32c(n.to_bytes(4, "little") + bytes(self.d[at:at + self.bs - 4])))

    def fixroot(self):
        r = self.slot * 512
        p(self.d, r + 508, 4, crc32c(bytes(self.d[r:r + 508])))
        # The other record cannot stand in.
        self.d[(1 - self.slot) * 512] ^= 0xFF

    def root_field(self, at, n, v):
        p(self.d, self.slot * 512 + at, n, v)
        self.fixroot()

    def field(self, blk, at, n, v):
        p(self.d, self.block(blk) + at, n, v)
        self.fixsum(blk)


def both_versions(s, v):
    for slot in (0, 1):
        p(s.d, slot * 512 + 6, 2, v)
        p(s.d, slot * 512 + 508, 4, crc32c(bytes(s.d[slot * 512:slot * 512 + 508])))


def old_format(s):
    s.d[:] = bytes(3 * 2048)
    p(s.d, 0, 4, 0x0200DEAD)
    p(s.d, 8, 2, 2048)


# name: (reason, what it does)
FAULTS = {
    # the commit records
    "magic": ("notsession", lambda s: [s.d.__setitem__(slice(slot * 512, slot * 512 + 6), b"XXXXXX") for slot in (0, 1)]),
    "old-format": ("format", old_format),
    "later-version": ("format", lambda s: both_versions(s, 3)),
    "records-spoilt": ("damaged", lambda s: [s.d.__setitem__(slot * 512 + 40, s.d[slot * 512 + 40] ^ 1) for slot in (0, 1)]),
    "blksize-other": ("damaged", lambda s: s.root_field(8, 4, 4096 if s.bs != 4096 else 1024)),
    "nblocks-beyond-end": ("damaged", lambda s: s.root_field(32, 4, len(s.d) // s.bs + 5)),
    "directory-beyond-end": ("damaged", lambda s: s.root_field(36, 4, s.nblocks + 3)),
    "too-many-pages": ("damaged", lambda s: s.root_field(40, 4, 117)),
    # the table of pages
    "directory-is-a-page": ("damaged", lambda s: s.root_field(36, 4, s.pages[0])),
    "page-twice": ("damaged", lambda s: (p(s.d, s.slot * 512 + 44 + 4 * len(s.pages), 4, s.pages[0]), s.root_field(40, 4, len(s.pages) + 1))),
    "page-beyond-end": ("damaged", lambda s: s.root_field(44, 4, s.nblocks)),
    "root-beyond-end": ("damaged", lambda s: s.field(s.page, s.record - s.block(s.page) + 8, 4, s.nblocks + 9)),
    "root-is-a-page": ("damaged", lambda s: s.field(s.page, s.record - s.block(s.page) + 8, 4, s.page)),
    # a buffer's tree
    "node-loops": ("damaged", lambda s: s.field(s.root, 4, 4, s.root)),
    "text-is-a-node": ("damaged", lambda s: s.field(s.leaf, 4, 4, s.root)),
    "node-is-text": ("damaged", lambda s: s.field(s.root, 4, 4, s.text)),
    "text-longer-than-a-block": ("damaged", lambda s: s.field(s.leaf, 8, 2, s.bs)),
    "newlines-miscounted": ("damaged", lambda s: s.field(s.leaf, 10, 2, u(s.d, s.block(s.leaf) + 10, 2) + 1)),
    "totals-disagree": ("damaged", lambda s: s.field(s.root, 8, 8, u(s.d, s.block(s.root) + 8, 8) + 1)),
    # the file as a whole
    "cut-inside-a-block": ("damaged", lambda s: s.d.__delitem__(slice(len(s.d) - s.bs // 2, len(s.d)))),
    "cut-before-the-tree": ("damaged", lambda s: s.d.__delitem__(slice(s.block(s.leaf), len(s.d)))),
    "plain-text": ("notsession", lambda s: s.d.__setitem__(slice(0, len(s.d)), b"just some text\n")),
    # accepted without the buffer: one text block's bytes damaged
    "text-damaged": (None, lambda s: s.d.__setitem__(s.block(s.text) + 7, s.d[s.block(s.text) + 7] ^ 0x40)),
}

if sys.argv[1:] == ["--list"]:
    print("\n".join(f"{k} {r}" for k, (r, _) in FAULTS.items() if r))
    sys.exit(0)
src, name, how, out = sys.argv[1:]
d = bytearray(open(src, "rb").read())
FAULTS[how][1](Session(d, name))
open(out, "wb").write(d)
