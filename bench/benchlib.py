"""Helpers the workload scripts share."""
import hashlib
import os


def digest(path):
    """The SHA-1 of a file, or None when it does not exist."""
    if not os.path.exists(path):
        return None
    h = hashlib.sha1()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            h.update(chunk)
    return h.hexdigest()
