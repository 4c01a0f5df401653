#!/usr/bin/env bash
# The BIFF8 reader beside xlrd: writes a 1,000,000-cell .xls with xlwt (50,000 rows x 20
# columns of integers, doubles, dates and texts; about 15 MB), then loads it with
# bench_biff_read (Release) and with xlrd's open_workbook, best of 3 each, with peak memory.
# Then the conversion as whole processes, alternating A B A B PAIRS times (default 5):
# quarlencmd .xls to CSV (a session file) beside a Python process that opens the workbook with
# xlrd and writes every row with Python's csv writer; medians, the median ratio and the load.
# Usage: bench/biff-compare.sh [build-folder] [pairs]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
pairs=${2:-5}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARLEN_BENCH=ON \
    -DQUARLEN_TESTS=OFF -DQUARLEN_GUI=OFF >/dev/null
fi
ninja -C "$build" -j "${JOBS:-3}" bench_biff_read quarlencmd >/dev/null
QUARLENCMD=$PWD/$build/quarlencmd
ROOT=$PWD
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - "$work/million.xls" <<'PY'
import datetime, sys, xlwt
book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("Data")
date = xlwt.easyxf(num_format_str="yyyy-mm-dd")
base = datetime.date(2000, 1, 1)
for r in range(50000):
    row = sheet.row(r)
    for c in range(0, 20, 4):
        row.write(c, r * 20 + c)
        row.write(c + 1, r * 0.37 + c)
        row.write(c + 2, base + datetime.timedelta(days=(r + c) % 9000), date)
        row.write(c + 3, "text %d-%d" % (r % 5000, c))
    if r % 1000 == 999:
        sheet.flush_row_data()
book.save(sys.argv[1])
PY
ls -l "$work/million.xls" | awk '{print "file: " $5 " bytes"}'
/usr/bin/time -f 'quarlen process: %e s, peak %M KiB' "$build/bench/bench_biff_read" "$work/million.xls" 3
/usr/bin/time -f 'xlrd process: %e s, peak %M KiB' /usr/bin/python3 - "$work/million.xls" <<'PY'
import sys, time, xlrd
best = None
for _ in range(3):
    start = time.perf_counter()
    book = xlrd.open_workbook(sys.argv[1])
    cells = sum(s.nrows * s.ncols for s in book.sheets())
    elapsed = time.perf_counter() - start
    best = elapsed if best is None else min(best, elapsed)
print(f"xlrd {xlrd.__VERSION__}: {cells} cells in {best:.3f} s (best of 3)")
PY

# ---- the conversion to CSV, whole processes in alternation ------------------------------
WORK=$work
export HOME=$work XDG_CONFIG_HOME=$work/.config
source "$ROOT/bench/common.sh"
printf '[Convert]\r\nConvertType=FileToFile\r\nSourceType=Excel\r\nSourceFile=%s\r\nSheet=Data\r\nHeader=0\r\nDestType=Csv\r\nDestFile=%s\r\nEncoding=UTF-8\r\nDestDelimiter=,\r\nDestQuotedBy="\r\nDestHeader=0\r\n' \
  "$work/million.xls" "$work/ours.csv" >"$work/to-csv.qsn"
cat >"$work/xlrd_csv.py" <<'PY'
import csv, sys, xlrd
sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
with open(sys.argv[2], "w", newline="", encoding="utf-8") as f:
    w = csv.writer(f)
    for r in range(sheet.nrows):
        w.writerow(sheet.row_values(r))
PY
echo ".xls to CSV, whole processes (xlrd first in each pair: the ratio is how many times quarlencmd is faster):"
# Each side is one process, as bash runs a lone command: quarlencmd's run log is checked after
# the pairs (a failed run already stops them with its exit code), not by a grep inside the timing.
rm -f "$work/run.log"
PAIRS=$pairs measure_pairs xlrd-xls-csv "/usr/bin/python3 '$work/xlrd_csv.py' '$work/million.xls' '$work/xlrd.csv'" \
  quarlencmd-xls-csv "'$QUARLENCMD' 'session=$work/to-csv.qsn' 'logfile=$work/run.log'"
[ "$(grep -c "End Convert" "$work/run.log")" = "$pairs" ] || { echo "a quarlencmd run did not end its log" >&2; exit 1; }
[ "$(wc -l <"$work/ours.csv")" = 50000 ] || { echo "quarlencmd's CSV does not hold the 50,000 rows" >&2; exit 1; }
