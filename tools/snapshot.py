#!/usr/bin/env python3
"""Snapshots of a Wine prefix (the files under drive_c and the registry files) and their
differences, to show what a setup installed and what a removal left behind.

    snapshot.py take PREFIX OUT.snap        records the prefix (run after `wineserver -w`)
    snapshot.py diff A.snap B.snap [--ignore NOISE.snap ...]
                                            prints what B adds, changes or lacks against A;
                                            entries that differ between the two snapshots of
                                            a NOISE pair (A.snap,B.snap joined by a comma) are
                                            Wine's own and left out
Exit status of diff: 0 when nothing differs, 1 otherwise.
"""
import hashlib
import os
import re
import sys


def file_entries(prefix):
    root = os.path.join(prefix, "drive_c")
    for folder, subfolders, files in os.walk(root):
        subfolders.sort()
        relative = os.path.relpath(folder, root)
        yield "dir  C:\\" + ("" if relative == "." else relative.replace("/", "\\")), ""
        for name in sorted(files):
            path = os.path.join(folder, name)
            if os.path.islink(path):
                continue
            try:
                with open(path, "rb") as handle:
                    digest = hashlib.sha1(handle.read()).hexdigest()
            except OSError:
                digest = "unreadable"
            yield "file C:\\" + os.path.relpath(path, root).replace("/", "\\"), digest


# One registry file of the prefix: "[key] timestamp" lines open a key, value lines follow,
# possibly continued with a trailing backslash; "#time" lines and comments are not content.
def registry_entries(prefix):
    for hive, file_name in (("HKLM", "system.reg"), ("HKCU", "user.reg")):
        path = os.path.join(prefix, file_name)
        if not os.path.exists(path):
            continue
        key = None
        pending = ""
        with open(path, encoding="utf-8", errors="replace") as handle:
            for raw in handle:
                line = pending + raw.rstrip("\n")
                if line.endswith("\\") and not line.endswith("\\\\"):
                    pending = line[:-1]
                    continue
                pending = ""
                if line.startswith("["):
                    key = hive + "\\" + re.sub(r"\]\s*\d*$", "", line[1:])
                    yield "key  " + key, ""
                elif key and line and not line.startswith(("#", ";")):
                    name, _, data = line.partition("=")
                    yield "val  " + key + " " + name, data


def take(prefix, out):
    with open(out, "w", encoding="utf-8") as handle:
        for entry, data in list(file_entries(prefix)) + list(registry_entries(prefix)):
            handle.write(entry + "\t" + data + "\n")


def load(path):
    entries = {}
    with open(path, encoding="utf-8") as handle:
        for line in handle:
            entry, _, data = line.rstrip("\n").partition("\t")
            entries[entry] = data
    return entries


def changes(a, b):
    added = sorted(k for k in b if k not in a)
    removed = sorted(k for k in a if k not in b)
    changed = sorted(k for k in b if k in a and a[k] != b[k])
    return added, removed, changed


def diff(a_path, b_path, noise_pairs):
    a, b = load(a_path), load(b_path)
    ignored = set()
    for pair in noise_pairs:
        first, second = pair.split(",")
        for group in changes(load(first), load(second)):
            ignored.update(group)
    added, removed, changed = (
        [k for k in group if k not in ignored and not volatile(k)] for group in changes(a, b))
    for label, group in (("added", added), ("removed", removed), ("changed", changed)):
        for entry in group:
            print(f"  {label:8} {entry}")
    return 0 if not (added or removed or changed) else 1


# Wine rewrites these on every start whatever the programs do.
# Wine's own bookkeeping: temporary and log folders, its own keys, and the date its display
# driver stamps on its device entry whenever a program with windows starts.
def volatile(entry):
    return bool(re.search(r"\\(temp|Temp)\\|\\windows\\(Installer|logs)\\|\\Wine\\|\"DriverDateData\"$", entry))


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "take":
        take(sys.argv[2], sys.argv[3])
    elif len(sys.argv) >= 4 and sys.argv[1] == "diff":
        noise = [sys.argv[i + 1] for i in range(4, len(sys.argv) - 1) if sys.argv[i] == "--ignore"]
        sys.exit(diff(sys.argv[2], sys.argv[3], noise))
    else:
        print(__doc__)
        sys.exit(2)
