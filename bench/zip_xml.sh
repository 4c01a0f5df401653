#!/usr/bin/env bash
# The ZIP and XML layer beside other tools: builds bench_zip_xml (Release) in build-bench/,
# makes a 1,000,000-cell .xlsx and times inflating all its entries through the ZIP layer beside
# `unzip -p` (both to /dev/null, best of 5, alternately); then makes a 50 MB sheet part and
# parses it streamed through expat, streamed with the scanner reading its sheet data, and as a
# pugixml DOM (time and peak RSS, three runs each).
# Usage: bench/zip_xml.sh [build-folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARLEN_BENCH=ON \
    -DQUARLEN_TESTS=OFF -DQUARLEN_GUI=OFF >/dev/null
fi
ninja -C "$build" -j "${JOBS:-3}" bench_zip_xml >/dev/null
bench="$build/bench/bench_zip_xml"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --make-xlsx "$work/cells.xlsx" 1000000
ls -l "$work/cells.xlsx" | awk '{printf "package: %d bytes\n", $5}'
unzip -p "$work/cells.xlsx" | wc -c | awk '{printf "inflated: %d bytes\n", $1}'
TIMEFORMAT=%R
ours=(); theirs=()
for _ in 1 2 3 4 5; do
  ours+=("$( { time "$bench" --inflate "$work/cells.xlsx" >/dev/null; } 2>&1 )")
  theirs+=("$( { time unzip -p "$work/cells.xlsx" >/dev/null; } 2>&1 )")
done
best() { printf '%s\n' "$@" | sort -n | head -1; }
echo "ZIP layer: $(best "${ours[@]}") s   unzip -p: $(best "${theirs[@]}") s   (best of 5)"
"$bench" --make-sheet "$work/sheet.xml" 50
ls -l "$work/sheet.xml" | awk '{printf "sheet part: %d bytes\n", $5}'
for mode in --expat --scan --dom; do
  for _ in 1 2 3; do "$bench" $mode "$work/sheet.xml"; done
done
