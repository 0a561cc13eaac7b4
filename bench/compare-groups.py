#!/usr/bin/env python3
"""Compares the groups a duplicate finder printed with a corpus's ground truth.

    compare-groups.py FORMAT ROOT TRUTH OUTPUT

FORMAT: "blank" (one path a line, a blank line between groups: jdupes,
fdupes, rmlint -o fdupes, quenlowe-find-identical) or "rdfind" (rdfind's
results file). Paths are made relative to ROOT, sorted within each group and
the groups sorted; every difference with TRUTH (written by make-corpus.py) is
printed and the exit code is 1. Prints the number of groups on success.
"""
import os
import sys


def relative(root, path):
    path = os.path.normpath(path)
    if path.startswith(root + "/"):
        return path[len(root) + 1:]
    return path


def read_blank(root, text):
    groups, current = [], []
    for line in text.split("\n"):
        if line.strip() == "":
            if current:
                groups.append(current)
            current = []
        else:
            current.append(relative(root, line))
    if current:
        groups.append(current)
    return groups


def read_rdfind(root, text):
    # duptype id depth size device inode priority name; a duplicate's id is
    # the negated id of its first occurrence.
    by_id = {}
    for line in text.split("\n"):
        if not line or line.startswith("#"):
            continue
        fields = line.split(" ", 7)
        if len(fields) < 8:
            continue
        by_id.setdefault(abs(int(fields[1])), []).append(relative(root, fields[7]))
    return list(by_id.values())


def normalise(groups):
    return sorted(sorted(g) for g in groups if len(g) > 1)


def main(argv):
    if len(argv) != 5 or argv[1] not in ("blank", "rdfind"):
        sys.exit(__doc__.split("\n\n")[1])
    root = os.path.normpath(os.path.abspath(argv[2]))
    with open(argv[3], encoding="utf-8", errors="surrogateescape") as f:
        truth = normalise(read_blank(root, f.read()))
    with open(argv[4], encoding="utf-8", errors="surrogateescape") as f:
        text = f.read()
    found = normalise(read_rdfind(root, text) if argv[1] == "rdfind" else read_blank(root, text))
    truth_set = {tuple(g) for g in truth}
    found_set = {tuple(g) for g in found}
    missing = sorted(truth_set - found_set)
    extra = sorted(found_set - truth_set)
    if len(found) != len(found_set):
        extra.append(("(a group printed twice)",))
    for g in missing[:20]:
        print("  missing group: " + " | ".join(g))
    for g in extra[:20]:
        print("  wrong group:   " + " | ".join(g))
    if missing or extra:
        print("  %d groups missing, %d wrong (of %d expected)" % (len(missing), len(extra), len(truth)))
        return 1
    print("%d groups" % len(found))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
