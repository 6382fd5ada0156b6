#!/bin/sh
# Compares our LZMA2 encoder with 7-Zip (and xz when present) on one mixed
# corpus: executables, libraries, C headers and gzip-compressed man pages,
# about 70 MB in one tar. Prints sizes, processor times (user + system, so a
# busy machine disturbs the ratios less) and our/their ratios.
# Usage: run_bench.sh [LEVEL]   (default 5; 7zz and xz run at the same level)
set -eu
level=${1:-5}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
work=${TMPDIR:-/tmp}/kv-encoder-bench
mkdir -p "$work"

# The program is built here with optimisation, apart from the sanitised test build.
g++ -std=c++20 -O2 -DNDEBUG -I"$root/src" -o "$work/encode_file" "$here/encode_file.cpp" \
    "$root"/src/archive/lzma_match_finder.cpp "$root"/src/archive/lzma_encoder*.cpp \
    "$root"/src/archive/lzma_*_parser.cpp "$root"/src/archive/lzma2_encoder.cpp

# take DIR PATTERN MEGABYTES: sorted regular files matching PATTERN until the budget is spent.
take() {
    find "$1" -maxdepth 2 -type f -name "$2" 2>/dev/null | LC_ALL=C sort | awk -v budget=$(($3 * 1048576)) '
        { cmd = "stat -c %s \"" $0 "\""; cmd | getline size; close(cmd)
          if (total + size > budget) exit; total += size; print }'
}
corpus=$work/corpus.tar
if [ ! -f "$corpus" ]; then
    { take /usr/bin '*' 30; take /usr/lib/x86_64-linux-gnu '*.so*' 20
      take /usr/include '*.h' 25; take /usr/share/man/man1 '*.gz' 10; } > "$work/files"
    tar --sort=name --mtime=@0 --owner=0 --group=0 -cf "$corpus" -T "$work/files" 2>/dev/null
fi
size=$(stat -c %s "$corpus")

# cpu_time COMMAND...: runs it with stdout to $work/out, prints user + system seconds.
cpu_time() {
    /usr/bin/time -f '%U %S' -o "$work/time" "$@" > "$work/out"
    awk '{ print $1 + $2 }' "$work/time"
}
ours=$("$work/encode_file" --level "$level" "$corpus" "$work/ours.lzma2")
our_size=$(echo "$ours" | cut -d' ' -f2)
our_time=$(echo "$ours" | cut -d' ' -f3)

rm -f "$work/ref.7z"
ref_time=$(cpu_time 7zz a -bd -bso0 -mx"$level" -mmt1 -m0=lzma2 "$work/ref.7z" "$corpus")
ref_size=$(stat -c %s "$work/ref.7z")

printf 'corpus: %d bytes, level %s\n' "$size" "$level"
printf '%-24s %12s %9s\n' encoder bytes seconds
printf '%-24s %12d %9.2f\n' ours "$our_size" "$our_time" "7zz -mx$level -mmt1" "$ref_size" "$ref_time"
printf 'ours/7zz: size %.3f, time %.2f\n' "$(echo "$our_size / $ref_size" | bc -l)" "$(echo "$our_time / $ref_time" | bc -l)"
if command -v xz >/dev/null; then
    xz_time=$(cpu_time xz -"$level" -T1 -c "$corpus")
    xz_size=$(stat -c %s "$work/out")
    printf '%-24s %12d %9.2f\n' "xz -$level -T1" "$xz_size" "$xz_time"
    printf 'ours/xz: size %.3f, time %.2f\n' "$(echo "$our_size / $xz_size" | bc -l)" "$(echo "$our_time / $xz_time" | bc -l)"
fi
if command -v python3 >/dev/null; then
    python3 - "$corpus" "$work/ours.lzma2" <<'PY'
import lzma, sys
data = open(sys.argv[1], 'rb').read()
d = lzma.LZMADecompressor(format=lzma.FORMAT_RAW, filters=[{'id': lzma.FILTER_LZMA2, 'dict_size': 1 << 27}])
ok = d.decompress(open(sys.argv[2], 'rb').read()) == data and d.eof
print('our stream decodes to the corpus (liblzma):', 'yes' if ok else 'NO')
sys.exit(0 if ok else 1)
PY
fi
