#!/usr/bin/env python3
"""Copies a tree of many small real files for the install benchmark.

Usage: make_tree.py DEST [FILES] [MEGABYTES]
Takes regular files from system folders (documentation and the Python library) until FILES
files or MEGABYTES are reached, skipping names Windows cannot hold and names that differ only
in case within one folder. Prints the file count and the byte total.
"""
import os
import shutil
import sys

SOURCES = ["/usr/share/doc", "/usr/lib/python3", "/usr/lib/python3.11", "/usr/share/locale"]
BAD = set('<>:"|?*\\')


def usable(name):
    return (name and not any(c in BAD or ord(c) < 32 for c in name)
            and not name.endswith((".", " ")) and name.upper().split(".")[0] not in
            {"CON", "PRN", "AUX", "NUL", "COM1", "LPT1"})


def main():
    dest = sys.argv[1]
    want_files = int(sys.argv[2]) if len(sys.argv) > 2 else 8500
    want_bytes = int(sys.argv[3] if len(sys.argv) > 3 else 160) * 1024 * 1024
    files = total = 0
    seen = set()
    for source in SOURCES:
        for folder, dirs, names in os.walk(source):
            dirs[:] = sorted(d for d in dirs if usable(d) and not os.path.islink(os.path.join(folder, d)))
            rel = os.path.relpath(folder, "/")
            if not all(usable(part) for part in rel.split(os.sep)):
                continue
            for name in sorted(names):
                path = os.path.join(folder, name)
                key = os.path.join(rel, name).lower()
                if not usable(name) or key in seen or os.path.islink(path) or not os.path.isfile(path):
                    continue
                if files >= want_files or total >= want_bytes:
                    print(files, total)
                    return
                seen.add(key)
                target = os.path.join(dest, rel, name)
                os.makedirs(os.path.dirname(target), exist_ok=True)
                shutil.copy2(path, target)
                files += 1
                total += os.path.getsize(path)
    print(files, total)


main()
