#!/usr/bin/env bash
# Whole-process comparison of a folder run: quarlencmd converts a folder of many small CSV
# files (default 5,000 files of 20 rows) into one CSV file through a session file, against
# `mlr --icsv --ocsv cat` on the same files. The two run in turn, A B A B, PAIRS times (default
# 5), and the median of the pairs' time ratios is printed with the load average. This is the
# cost a folder run pays per file (looking at, sampling, opening and logging each one), not
# the record path.
#
# Usage: bench/folder-compare.sh [FILES [ROWS]]     (default 5000 20)
# Environment: BENCH_DIR (work folder, default /tmp/quarlen-bench-folder), BENCH_BUILD (build
# folder, default build-bench; configured as Release here), PAIRS (default 5), KEEP=1 keeps
# the work files.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
FILES=${1:-5000}
ROWS=${2:-20}
WORK=${BENCH_DIR:-/tmp/quarlen-bench-folder}
BUILD=${BENCH_BUILD:-$ROOT/build-bench}

mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config  # the run's own settings and lists
mkdir -p "$XDG_CONFIG_HOME"

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARLEN_GUI=OFF \
    -DQUARLEN_SANITIZE=OFF -DQUARLEN_TESTS=OFF >/dev/null
fi
ninja -C "$BUILD" -j "${JOBS:-3}" quarlencmd >/dev/null
QUARLENCMD=$BUILD/quarlencmd
command -v mlr >/dev/null || { echo "Miller (mlr) is not installed" >&2; exit 1; }
# shellcheck source=bench/common.sh
. "$ROOT/bench/common.sh"

# ---- input: FILES files of ROWS rows each (an id, a name, a quoted text with a comma, a
# decimal number, a date), made once per shape --------------------------------------------
PARTS=$WORK/parts-$FILES-$ROWS
if [ ! -f "$PARTS/.complete" ]; then
  rm -rf "$PARTS"
  mkdir -p "$PARTS"
  python3 - "$PARTS" "$FILES" "$ROWS" <<'EOF'
import random, sys
folder, files, rows = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
random.seed(7)
for f in range(files):
    with open(f'{folder}/part{f:05d}.csv', 'w', newline='') as out:
        out.write('id,name,city,amount,when\r\n')
        for r in range(rows):
            out.write(f'{f * rows + r},customer {random.randint(1, 99999)},"Town, {random.choice("ABCDEFG")}",'
                      f'{random.randint(0, 99999) / 100},2026-{random.randint(1, 12):02d}-{random.randint(1, 28):02d}\r\n')
EOF
  touch "$PARTS/.complete"
fi

cat >"$WORK/folder.qsn" <<EOF
[Convert]
ConvertType=FileToFile
SourceType=CsvSet
DataFolder=$PARTS
Filter=*.csv
DestType=Csv
SourceEncodingName=UTF-8
SourceDelimiter=,
SourceQuotedBy="
SourceHeader=1
DestFile=$WORK/out-quarlen.csv
Encoding=UTF-8
DestDelimiter=,
DestQuotedBy="
DestHeader=1
ErrorsToAllow=0
EOF

# ---- check once: both write every row ------------------------------------------------------
run_quarlen "$WORK/folder.qsn"
mlr --icsv --ocsv cat "$PARTS"/*.csv >"$WORK/out-mlr.csv"
expected=$((FILES * ROWS + 1))
for out in out-quarlen.csv out-mlr.csv; do
  lines=$(wc -l <"$WORK/$out")
  [ "$lines" -eq "$expected" ] || { echo "$out has $lines lines, not $expected" >&2; exit 1; }
done

# ---- A B A B ---------------------------------------------------------------------------
echo "$FILES files of $ROWS rows into one CSV; $(nproc) cores; uptime: $(uptime)"
measure_pairs quarlencmd "rm -f '$WORK/run.log'; exec '$QUARLENCMD' 'session=$WORK/folder.qsn' 'logfile=$WORK/run.log'" \
  mlr "exec mlr --icsv --ocsv cat '$PARTS'/*.csv >'$WORK/out-mlr.csv'"

if [ "${KEEP:-0}" != 1 ]; then rm -rf "$PARTS" "$WORK"/out-*.csv; fi
