#!/usr/bin/env bash
# Compound documents beside olefile: builds bench_ole_storage (Release) in build-bench/, runs
# its Google Benchmark cases, writes one 20 MB container and times olefile (Debian's python3)
# reading the same stream out of it, best of 5. Usage: bench/ole_storage.sh [build-folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARLEN_BENCH=ON \
    -DQUARLEN_TESTS=OFF -DQUARLEN_GUI=OFF >/dev/null
fi
ninja -C "$build" -j "${JOBS:-3}" bench_ole_storage >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work
"$build/bench/bench_ole_storage" --benchmark_min_time=2 --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true
"$build/bench/bench_ole_storage" --write-file "$work/20mb.xls"
/usr/bin/python3 - "$work/20mb.xls" <<'PY'
import sys, time, olefile
best = None
for _ in range(5):
    start = time.perf_counter()
    ole = olefile.OleFileIO(sys.argv[1])
    data = ole.openstream('Workbook').read()
    ole.close()
    elapsed = time.perf_counter() - start
    best = elapsed if best is None else min(best, elapsed)
print(f"olefile 0.46 reading the stream: {best * 1000:.1f} ms, {len(data) / best / 1e6:.0f} MB/s (best of 5)")
PY
