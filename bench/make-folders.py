#!/usr/bin/env python3
"""Writes a tree for timing duplicate-folder searches, and its ground truth.

    make-folders.py ROOT NFILES NDIRS COPIED CHANGED SEED
    make-folders.py --compare FORMAT ROOT TRUTH OUTPUT

The first form writes about NFILES files in about NDIRS folders under ROOT:
a random tree of folders (depth up to 6) with random contents, sizes
log-uniform in [64 B, 16 KiB), one empty file in every tenth folder; then
subtrees holding a share COPIED (0..1) of the folders are copied beside
other folders, every other copy with each of its folders and files renamed;
a share CHANGED of the copies get one file changed at its middle byte. The
same SEED gives the same tree. The truth is computed from what is on disk:
folders whose non-empty files are the same multiset by content, recursively,
names aside; a set whose every folder lies strictly inside a folder of one
other set is left out (it is reported at its top). It goes to ROOT.truth:
one set a line, its paths relative to ROOT separated by tabs, sorted.

The second form compares a tool's output with the truth. FORMAT: "quenlowe"
(the driver's blank-line groups; the folder groups are those whose paths end
in "/") or "rmlint" (rmlint's JSON, the entries of type duplicate_dir grouped
by checksum). Prints "N groups, M match, X missing, Y extra" and, on stderr,
each difference; exit code 1 when any.
"""
import hashlib
import json
import os
import random
import sys


def write_tree(root, nfiles, ndirs, copied, changed, seed):
    rnd = random.Random(seed)
    base_dirs = max(1, int(round(ndirs * (1 - copied))))
    files_per_dir = max(1, nfiles // ndirs)
    # Folders: index -> (parent index, depth); 0 is the root.
    parents, depth = [-1], [0]
    for i in range(1, base_dirs):
        while True:
            p = rnd.randrange(i)
            if depth[p] < 6:
                break
        parents.append(p)
        depth.append(depth[p] + 1)
    paths = [root]
    for i in range(1, base_dirs):
        paths.append(os.path.join(paths[parents[i]], "d%05d" % i))
    children = [[] for _ in range(base_dirs)]
    for i in range(1, base_dirs):
        children[parents[i]].append(i)
    for i, path in enumerate(paths):
        os.makedirs(path, exist_ok=True)
        for f in range(rnd.randint(files_per_dir // 2, files_per_dir * 3 // 2)):
            size = int(2 ** rnd.uniform(6, 14))
            with open(os.path.join(path, "f%03d" % f), "wb") as out:
                out.write(rnd.randbytes(size))
        if i % 10 == 3:
            open(os.path.join(path, "empty"), "wb").close()

    def subtree(i):
        out, todo = [], [i]
        while todo:
            j = todo.pop()
            out.append(j)
            todo.extend(children[j])
        return out

    # Copies of small subtrees until the copied folders reach their share.
    target = ndirs - base_dirs
    made, copies = 0, []
    candidates = [i for i in range(1, base_dirs) if len(subtree(i)) <= 40]
    rnd.shuffle(candidates)
    for n, i in enumerate(candidates):
        if made >= target:
            break
        size = len(subtree(i))
        rename = n % 2 == 1
        while True:
            host = rnd.randrange(base_dirs)
            if not paths[host].startswith(paths[i] + "/") and host != i:
                break
        dest = os.path.join(paths[host], ("c%05d" % n) + ("r" if rename else ""))
        copy_tree(paths[i], dest, rename, rnd)
        copies.append(dest)
        made += size
    for dest in rnd.sample(copies, max(1, int(round(len(copies) * changed)))):
        files = []
        for d, _, names in os.walk(dest):
            files.extend(os.path.join(d, n) for n in names if os.path.getsize(os.path.join(d, n)) > 0)
        victim = rnd.choice(sorted(files))
        with open(victim, "r+b") as f:
            size = os.path.getsize(victim)
            f.seek(size // 2)
            b = f.read(1)
            f.seek(size // 2)
            f.write(bytes([b[0] ^ 0x5A]))


def copy_tree(src, dest, rename, rnd):
    os.makedirs(dest)
    for name in sorted(os.listdir(src)):
        s = os.path.join(src, name)
        d = os.path.join(dest, ("n%06d" % rnd.randrange(10 ** 6)) + name if rename else name)
        if os.path.isdir(s):
            copy_tree(s, d, rename, rnd)
        else:
            with open(s, "rb") as i, open(d, "wb") as o:
                o.write(i.read())


def truth(root):
    """The sets of duplicate folders, outermost, paths relative to root."""
    signature = {}
    for d, dirs, names in os.walk(root, topdown=False):
        parts = []
        for n in names:
            p = os.path.join(d, n)
            if os.path.islink(p) or not os.path.isfile(p) or os.path.getsize(p) == 0:
                continue
            with open(p, "rb") as f:
                parts.append("f" + hashlib.sha1(f.read()).hexdigest())
        for n in dirs:
            s = signature.get(os.path.join(d, n))
            if s is not None:
                parts.append("d" + s)
        if parts:
            signature[d] = hashlib.sha1("\n".join(sorted(parts)).encode()).hexdigest()
    sets = {}
    for d, s in signature.items():
        sets.setdefault(s, []).append(d)
    groups = [sorted(g) for g in sets.values() if len(g) > 1]
    groups.sort()
    where = {}
    for n, g in enumerate(groups):
        for d in g:
            where[d] = n

    def ancestors(d):
        while True:
            d = os.path.dirname(d)
            if len(d) < len(root):
                return
            yield d
            if d == root:
                return

    removed = set()
    for x, g in enumerate(groups):
        for a in ancestors(g[0]):
            y = where.get(a)
            if y is None or y == x or y in removed:
                continue
            if all(any(where.get(b) == y for b in ancestors(d)) for d in g[1:]):
                removed.add(x)
                break
    rel = lambda d: os.path.relpath(d, root)
    return sorted(sorted(rel(d) for d in g) for n, g in enumerate(groups) if n not in removed)


def read_output(fmt, root, path):
    rel = lambda d: os.path.relpath(os.path.normpath(d), root)
    groups = []
    if fmt == "quenlowe":
        for block in open(path, encoding="utf-8", errors="surrogateescape").read().split("\n\n"):
            lines = [l for l in block.split("\n") if l]
            if lines and all(l.endswith("/") for l in lines):
                groups.append(sorted(rel(l) for l in lines))
    else:
        by_checksum = {}
        for entry in json.load(open(path)):
            if entry.get("type") == "duplicate_dir":
                by_checksum.setdefault(entry["checksum"], []).append(rel(entry["path"]))
        groups = [sorted(g) for g in by_checksum.values()]
    return sorted(groups)


def main(argv):
    if len(argv) == 7 and argv[1] != "--compare":
        root = argv[1].rstrip("/")
        write_tree(root, int(argv[2]), int(argv[3]), float(argv[4]), float(argv[5]), int(argv[6]))
        with open(root + ".truth", "w") as out:
            for g in truth(root):
                out.write("\t".join(g) + "\n")
        return 0
    if len(argv) == 6 and argv[1] == "--compare":
        fmt, root, truth_file, output = argv[2], argv[3].rstrip("/"), argv[4], argv[5]
        expected = sorted(sorted(l.rstrip("\n").split("\t")) for l in open(truth_file) if l.strip())
        got = read_output(fmt, root, output)
        e = {tuple(g) for g in expected}
        g = {tuple(x) for x in got}
        for x in sorted(e - g):
            print("missing: " + " | ".join(x), file=sys.stderr)
        for x in sorted(g - e):
            print("extra: " + " | ".join(x), file=sys.stderr)
        print("%d groups, %d match, %d missing, %d extra" % (len(got), len(e & g), len(e - g), len(g - e)))
        return 1 if e != g else 0
    sys.exit(__doc__.split("\n\n")[1])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
