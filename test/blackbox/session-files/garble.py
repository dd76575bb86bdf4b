#!/usr/bin/env python3
"""garble.py SESSION BUFFER HOW OUT: writes OUT, a copy of the session file
SESSION with one fault put into it, at the buffer named BUFFER where the
fault concerns a buffer (every version of it for newlines-miscounted). `garble.py --list` names the faults."""
import struct
import sys


def u16(d, at):
    return struct.unpack_from("<H", d, at)[0]


def p16(d, at, v):
    struct.pack_into("<H", d, at, v)


def layout(d, name):
    """The block size, the superblock's slots, and the header and first
    chain block of every version of the buffer."""
    bs = u16(d, 8)
    slots = [u16(d, 12 + 2 * i) for i in range((bs - 12) // 2)]
    heads = [(s, u16(d, s * bs + 12)) for s in slots
             if s and d[s * bs + 16:(s + 1) * bs].split(b"\0")[0] == name.encode()]
    if not heads or not all(c for _, c in heads):
        sys.exit(f"garble.py: no buffer {name} with text")
    return bs, slots, heads


def entry(bs, chain, i):
    return chain * bs + 2 + 6 * i


FAULTS = {
    # the superblock
    "magic": lambda d, bs, sl, h, c: d.__setitem__(slice(0, 4), b"KVR\0"),
    "blksize-zero": lambda d, bs, sl, h, c: p16(d, 8, 0),
    "blksize-other": lambda d, bs, sl, h, c: p16(d, 8, 4096 if bs != 4096 else 1024),
    "slot-beyond-end": lambda d, bs, sl, h, c: p16(d, 12, 0xFFFF),
    "slot-twice": lambda d, bs, sl, h, c: p16(d, 12 + 2 * sl.index(0), h),
    "continuation-beyond-end": lambda d, bs, sl, h, c: p16(d, 10, len(d) // bs + 5),
    "continuation-is-a-header": lambda d, bs, sl, h, c: p16(d, 10, h),
    # a buffer's header and chain
    "chain-beyond-end": lambda d, bs, sl, h, c: p16(d, h * bs + 12, len(d) // bs),
    "chain-is-its-header": lambda d, bs, sl, h, c: p16(d, h * bs + 12, h),
    "chain-loops": lambda d, bs, sl, h, c: p16(d, c * bs, c),
    "text-is-a-chain": lambda d, bs, sl, h, c: p16(d, entry(bs, c, 0), c),
    "text-is-the-superblock-table": lambda d, bs, sl, h, c: p16(d, entry(bs, c, 0), sl[0]),
    "text-longer-than-a-block": lambda d, bs, sl, h, c: p16(d, entry(bs, c, 0) + 2, bs),
    "entry-after-the-end": lambda d, bs, sl, h, c: p16(d, entry(bs, c, 1), 0),
    "more-newlines-than-characters": lambda d, bs, sl, h, c: p16(d, entry(bs, c, 0) + 4, u16(d, entry(bs, c, 0) + 2) + 1),
    # the file as a whole
    "cut-inside-a-block": lambda d, bs, sl, h, c: d.__delitem__(slice(len(d) - bs // 2, len(d))),
    "cut-before-the-chain": lambda d, bs, sl, h, c: d.__delitem__(slice(c * bs, len(d))),
    "plain-text": lambda d, bs, sl, h, c: d.__setitem__(slice(0, len(d)), b"just some text\n"),
    "empty": lambda d, bs, sl, h, c: d.__setitem__(slice(0, len(d)), b""),
    # accepted: what a crash between two block writes can leave
    "newlines-miscounted": lambda d, bs, sl, h, c: (
        p16(d, entry(bs, c, 0) + 4, u16(d, entry(bs, c, 0) + 4) + 25),
        p16(d, entry(bs, c, 1) + 4, u16(d, entry(bs, c, 1) + 4) - 25)),
}

if sys.argv[1:] == ["--list"]:
    print("\n".join(k for k in FAULTS if k != "newlines-miscounted"))
    sys.exit(0)
src, name, how, out = sys.argv[1:]
d = bytearray(open(src, "rb").read())
bs, slots, heads = layout(d, name)
for head, chain in heads if how == "newlines-miscounted" else heads[:1]:
    FAULTS[how](d, bs, slots, head, chain)
open(out, "wb").write(d)
