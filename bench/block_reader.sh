#!/usr/bin/env bash
# Reads a generated 1 GiB UTF-8 file line by line through TBlockTextReader and counts its lines
# with `wc -l` in the same run, both from the page cache, and prints the speed ratio
# (goal: the reader at least half as fast as wc -l) and the reader's peak memory.
#   bench/block_reader.sh [build-folder]     (default: build-bench, configured Release if new)
# BENCH_SIZE (bytes, default 1 GiB) and BENCH_RUNS (default 5; the best run of each counts).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-bench}
SIZE=${BENCH_SIZE:-1073741824}
RUNS=${BENCH_RUNS:-5}

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARLEN_BENCH=ON \
    -DQUARLEN_TESTS=OFF -DQUARLEN_GUI=OFF >/dev/null
fi
if ! ninja -C "$BUILD" bench_block_reader >"$BUILD/bench-build.log" 2>&1; then
  cat "$BUILD/bench-build.log" >&2
  exit 1
fi
PROGRAM=$BUILD/bench/bench_block_reader

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
FILE=$TMP/rows.csv
"$PROGRAM" --generate "$FILE" "$SIZE"
cat "$FILE" >/dev/null

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
best_wc=""
best_reader=""
for _ in $(seq "$RUNS"); do
  start=$(now_ms)
  wc_lines=$(wc -l <"$FILE")
  elapsed=$(( $(now_ms) - start ))
  if [ -z "$best_wc" ] || [ "$elapsed" -lt "$best_wc" ]; then best_wc=$elapsed; fi

  start=$(now_ms)
  reader_out=$("$PROGRAM" --read "$FILE")
  elapsed=$(( $(now_ms) - start ))
  if [ -z "$best_reader" ] || [ "$elapsed" -lt "$best_reader" ]; then best_reader=$elapsed; fi
done

reader_lines=$(sed -n 's/.*lines=\([0-9]*\) .*/\1/p' <<<"$reader_out")
peak_kib=$(sed -n 's/.*peak_rss_kib=\([0-9-]*\).*/\1/p' <<<"$reader_out")
echo "file:            $(stat -c %s "$FILE") bytes, $wc_lines lines"
echo "wc -l:           ${best_wc} ms (best of $RUNS)"
echo "block reader:    ${best_reader} ms (best of $RUNS), $reader_lines lines, peak RSS ${peak_kib} KiB"
awk -v w="$best_wc" -v r="$best_reader" 'BEGIN { printf "speed ratio:     %.2f (reader speed / wc -l speed; goal >= 0.50)\n", (r > 0 ? w / r : 0) }'
if [ "$reader_lines" != "$wc_lines" ]; then
  echo "line counts differ: reader $reader_lines, wc -l $wc_lines" >&2
  exit 1
fi
