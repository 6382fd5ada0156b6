#!/usr/bin/env bash
# make_tree.sh FOLDER: fills FOLDER (once) with a ~110 MB mixed tree from this machine's files:
# executables and libraries, source-like text, and already-compressed data.
set -euo pipefail
tree=$1
[ -d "$tree" ] && exit 0
set +o pipefail  # the copy loops stop reading early on purpose
mkdir -p "$tree/bin" "$tree/lib" "$tree/text" "$tree/packed"
find /usr/bin /usr/lib/gcc -type f -size +20k | sort | while read -r f; do
  [ "$(du -sm "$tree/bin" | cut -f1)" -ge 25 ] && break
  cp "$f" "$tree/bin/$(basename "$f").exe"
done
find /usr/lib -type f -name '*.so*' -size +50k | sort | while read -r f; do
  [ "$(du -sm "$tree/lib" | cut -f1)" -ge 20 ] && break
  cp "$f" "$tree/lib/$(basename "$f").dll" 2>/dev/null || true
done
find /usr/share/doc /usr/include /usr/share/perl /usr/lib/python3* -type f \( -name '*.h' -o -name '*.py' -o -name '*.pm' -o -name '*.txt' -o -name '*.html' -o -name 'copyright' \) | sort | while read -r f; do
  [ "$(du -sm "$tree/text" | cut -f1)" -ge 35 ] && break
  mkdir -p "$tree/text/$(dirname "${f#/usr/}")"
  cp "$f" "$tree/text/${f#/usr/}" 2>/dev/null || true
done
find /usr/share -type f \( -name '*.gz' -o -name '*.png' -o -name '*.xz' \) | sort | while read -r f; do
  [ "$(du -sm "$tree/packed" | cut -f1)" -ge 20 ] && break
  cp "$f" "$tree/packed/$(echo "${f#/usr/share/}" | tr / _)" 2>/dev/null || true
done
