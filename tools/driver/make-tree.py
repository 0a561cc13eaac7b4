#!/usr/bin/env python3
"""Writes a tree for timing identical-files searches: N files in folders of
200, sizes log-uniform from 1 KiB to 8 MiB, a quarter of them copies of
other files, a tenth same-size decoys with one byte changed at the start,
the middle or the end; no empty files, no links.

    make-tree.py FOLDER [N] [SEED]
"""
import math
import os
import random
import sys

folder = sys.argv[1]
count = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
copies = count // 4
decoys = count // 10
originals = count - copies - decoys

paths = []


def write(data):
    index = len(paths)
    sub = os.path.join(folder, "d%03d" % (index // 200))
    os.makedirs(sub, exist_ok=True)
    path = os.path.join(sub, "f%05d.bin" % index)
    with open(path, "wb") as f:
        f.write(data)
    paths.append(path)


sizes = []
for _ in range(originals):
    size = int(math.exp(rng.uniform(math.log(1024), math.log(8 * 1024 * 1024))))
    sizes.append(size)
    write(os.urandom(size))
kinds = [0] * copies + [1] * decoys
rng.shuffle(kinds)
for kind in kinds:
    source = rng.randrange(originals)
    with open(paths[source], "rb") as f:
        data = bytearray(f.read())
    if kind == 1:
        at = rng.choice([0, len(data) // 2, len(data) - 1])
        data[at] ^= 0x5A
    write(bytes(data))
print("%d files, %d originals, %d copies, %d decoys, %.1f GiB" % (
    len(paths), originals, copies, decoys,
    sum(os.path.getsize(p) for p in paths) / 2**30))
