#!/usr/bin/env python3
"""Writes a corpus for timing identical-files searches, and its ground truth.

    make-corpus.py ROOT NFILES DUP DECOY MINEXP MAXEXP NDIRS SEED

NFILES files in NDIRS folders under ROOT (two levels: ROOT/gNN/dNNNN), sizes
log-uniform in [2^MINEXP, 2^MAXEXP) bytes (every file 2^MINEXP bytes when
MAXEXP equals MINEXP), contents random. A share DUP of
the files (0..1) are byte copies of an original under another name and in
another folder; a share DECOY are same-size variants of an original with one
byte changed at its start, its middle or its end, so that a test of the first
block, or of the first and last blocks, alone groups them wrongly. No empty
files, no links. The same SEED gives the same tree, byte for byte.

The ground truth goes beside the tree, outside it: ROOT.truth holds every
group (an original and its copies), paths relative to ROOT, sorted within a
group and groups sorted, a blank line between groups; ROOT.decoys holds each
decoy, a tab and its original. The tree must not exist yet (or be empty).
"""
import math
import os
import random
import shutil
import sys

CHUNK = 1 << 20


def usage():
    sys.exit(__doc__.split("\n\n")[1])


def main(argv):
    if len(argv) != 9:
        usage()
    root = argv[1].rstrip("/")
    nfiles, dup, decoy = int(argv[2]), float(argv[3]), float(argv[4])
    minexp, maxexp, ndirs, seed = int(argv[5]), int(argv[6]), int(argv[7]), int(argv[8])
    copies = int(round(nfiles * dup))
    decoys = int(round(nfiles * decoy))
    originals = nfiles - copies - decoys
    if originals < 1 or maxexp < minexp or minexp < 0 or ndirs < 2:
        usage()
    if os.path.isdir(root) and os.listdir(root):
        sys.exit("%s exists and is not empty" % root)
    rng = random.Random(seed)

    # Folders: about as many groups as folders per group.
    per_group = max(1, int(math.sqrt(ndirs)))
    folders = [os.path.join(root, "g%03d" % (d // per_group), "d%05d" % d) for d in range(ndirs)]
    for folder in folders:
        os.makedirs(folder, exist_ok=True)

    # Kinds in a shuffled order; the first file is always an original so that
    # every copy and decoy has an earlier one.
    kinds = ["c"] * copies + ["v"] * decoys + ["o"] * (originals - 1)
    rng.shuffle(kinds)
    kinds.insert(0, "o")

    lo, hi = minexp * math.log(2), maxexp * math.log(2)
    paths = []          # relative path of each file
    sources = []        # index of each original in paths
    folder_of = []      # folder index of each file
    groups = {}         # original index -> list of copy indexes
    decoy_lines = []
    used_variants = set()
    small_contents = set()   # tiny originals must differ from each other
    total = 0

    def place(index, avoid=None):
        while True:
            d = rng.randrange(ndirs)
            if d != avoid:
                return d

    for index, kind in enumerate(kinds):
        name = "f%07d.bin" % index
        if kind == "o":
            d = place(index)
            rel = os.path.relpath(os.path.join(folders[d], name), root)
            if maxexp == minexp:
                size = 1 << minexp
            else:
                size = min(int(math.exp(rng.uniform(lo, hi))), (1 << maxexp) - 1)
                size = max(size, 1 << minexp, 1)
            content_rng = random.Random((seed << 32) ^ index)
            with open(os.path.join(root, rel), "wb") as f:
                if size <= 64:
                    data = content_rng.randbytes(size)
                    while data in small_contents:
                        data = content_rng.randbytes(size)
                    small_contents.add(data)
                    f.write(data)
                else:
                    left = size
                    while left > 0:
                        n = min(left, CHUNK)
                        f.write(content_rng.randbytes(n))
                        left -= n
            sources.append(index)
            groups[index] = []
        else:
            source = sources[rng.randrange(len(sources))]
            d = place(index, folder_of[source])
            rel = os.path.relpath(os.path.join(folders[d], name), root)
            src_path = os.path.join(root, paths[source])
            size = os.path.getsize(src_path)
            if kind == "v":
                # A change no other decoy of the same original made; for a
                # one-byte file start, middle and end are the same byte.
                choices = [(at, x) for at in sorted({0, size // 2, size - 1})
                           for x in (0x5A, 0xA5, 0x01)
                           if (source, at, x) not in used_variants]
                if choices:
                    at, x = rng.choice(choices)
                    used_variants.add((source, at, x))
                if choices and size <= 64:
                    # A tiny variant must not equal another tiny original.
                    with open(src_path, "rb") as f:
                        data = bytearray(f.read())
                    data[at] ^= x
                    if bytes(data) in small_contents:
                        choices = []
                    else:
                        small_contents.add(bytes(data))
                if not choices:
                    kind = "c"
            shutil.copyfile(src_path, os.path.join(root, rel))
            if kind == "v":
                fd = os.open(os.path.join(root, rel), os.O_RDWR)
                try:
                    byte = os.pread(fd, 1, at)
                    os.pwrite(fd, bytes([byte[0] ^ x]), at)
                finally:
                    os.close(fd)
                decoy_lines.append("%s\t%s" % (rel, paths[source]))
            else:
                groups[source].append(index)
        paths.append(rel)
        folder_of.append(d)
        total += size

    truth = []
    for original, copy_list in groups.items():
        if copy_list:
            truth.append(sorted([paths[original]] + [paths[c] for c in copy_list]))
    truth.sort()
    with open(root + ".truth", "w") as f:
        f.write("\n".join("\n".join(g) + "\n" for g in truth))
    with open(root + ".decoys", "w") as f:
        f.write("".join(line + "\n" for line in sorted(decoy_lines)))
    print("%s: %d files (%d originals, %d copies in %d groups, %d decoys) in %d folders, %.2f GiB" % (
        root, len(paths), len(sources), sum(len(c) for c in groups.values()), len(truth),
        len(decoy_lines), ndirs, total / 2**30))


if __name__ == "__main__":
    main(sys.argv)
