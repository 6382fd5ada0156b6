#!/usr/bin/env bash
# Decoder benchmark: our 7z reader against 7-Zip's 7zz (single-threaded) on the same archives
# of a ~100 MB mixed tree (executables, text, already-compressed data). Prints MB/s and the
# time ratio ours/7zz for testing (decode + CRC, nothing written) and for extraction.
# Usage: bench/archive/decode_bench.sh [work-folder]   (needs 7zz; builds kv7z of the bench preset;
# KV_BUILD_LOCK names a lock file that serialises builds on a shared machine)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-$(mktemp -d)}
mkdir -p "$work"

(cd "$root" && [ -f build/bench/CMakeCache.txt ] || cmake --preset bench -G Ninja >/dev/null)
${KV_BUILD_LOCK:+flock "$KV_BUILD_LOCK"} cmake --build "$root/build/bench" --target kv7z >/dev/null
kv7z="$root/build/bench/bin/kv7z"

tree="$work/tree"
"$root/bench/archive/make_tree.sh" "$tree"
size_mb=$(du -sm "$tree" | cut -f1)
echo "tree: ${size_mb} MB in $(find "$tree" -type f | wc -l) files"

seconds() { local s e; s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N); echo "$e - $s" | bc; }
best_of_3() { local best=""; for _ in 1 2 3; do t=$(seconds "$@"); if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi; done; echo "$best"; }

for method in "lzma2:-m0=LZMA2 -mx5" "bcj+lzma2:-mf=BCJ -m0=LZMA2 -mx5" "lzma:-m0=LZMA -mx5" "bcj2:-mf=BCJ2 -mx5"; do
  name=${method%%:*}; switches=${method#*:}
  archive="$work/$name.7z"
  [ -f "$archive" ] || (cd "$tree" && 7zz a -bd -mmt2 $switches "$archive" . >/dev/null)
  ref_t=$(best_of_3 7zz t -mmt1 "$archive")
  our_t=$(best_of_3 "$kv7z" t "$archive")
  rm -rf "$work/x1" "$work/x2"
  ref_x=$(seconds 7zz x -mmt1 -y -o"$work/x1" "$archive")
  our_x=$(seconds "$kv7z" x "$archive" -o "$work/x2")
  diff -r "$work/x1" "$work/x2" >/dev/null || { echo "$name: extracted trees differ"; exit 1; }
  printf '%-10s test: 7zz %6.1f MB/s  ours %6.1f MB/s  ratio %.2f | extract: 7zz %.2fs ours %.2fs ratio %.2f\n' \
    "$name" "$(echo "$size_mb / $ref_t" | bc -l)" "$(echo "$size_mb / $our_t" | bc -l)" "$(echo "$our_t / $ref_t" | bc -l)" \
    "$ref_x" "$our_x" "$(echo "$our_x / $ref_x" | bc -l)"
done
