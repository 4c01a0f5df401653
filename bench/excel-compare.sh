#!/usr/bin/env bash
# The Excel source and target as whole processes beside their yardsticks: a CSV of ROWS rows x
# 10 columns (six number columns, four text columns; 100,000 rows = 1,000,000 cells) converted
# by quarlencmd to a new .xlsx and back to CSV through session files; beside it libxlsxwriter's
# constant-memory mode writing the same CSV (a small C driver, bench/xlsxwriter_csv.c, built
# here when libxlsxwriter-dev is installed: scripts/install-deps --bench) and openpyxl's
# `read_only` pass to CSV reading openpyxl's `write_only` workbook of the same data. Each pair
# runs in alternation, A B A B, PAIRS times (default 5); GNU time gives each process's wall time
# and peak memory; the medians and the median ratio are printed with the machine's load.
# FLAT=1 also converts 10 times the rows with quarlencmd (peak memory at 10,000,000 cells).
# Usage: bench/excel-compare.sh [build-folder] [pairs]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
build=${1:-build-bench}
pairs=${2:-5}
rows=${ROWS:-100000}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARLEN_BENCH=ON \
    -DQUARLEN_TESTS=OFF -DQUARLEN_GUI=OFF >/dev/null
fi
ninja -C "$build" -j "${JOBS:-3}" quarlencmd >/dev/null
QUARLENCMD=$PWD/$build/quarlencmd
[ -x /usr/bin/time ] || { echo "GNU time is missing (scripts/install-deps --tests installs it)" >&2; exit 1; }
LXW=""
if [ -f /usr/include/xlsxwriter.h ]; then
  cc -O2 -o "$build/xlsxwriter_csv" bench/xlsxwriter_csv.c -lxlsxwriter
  LXW=$PWD/$build/xlsxwriter_csv
else
  echo "libxlsxwriter-dev is missing (scripts/install-deps --bench): its pair is skipped" >&2
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export HOME=$WORK XDG_CONFIG_HOME=$WORK/.config
cd "$WORK"
source "$ROOT/bench/common.sh"

make_csv() {  # FILE ROWS
  /usr/bin/python3 - "$1" "$2" <<'PY'
import sys
with open(sys.argv[1], "w", newline="", encoding="utf-8") as f:
    f.write("n1,t1,n2,t2,n3,t3,n4,t4,n5,n6\r\n")
    for r in range(int(sys.argv[2])):
        row = []
        for c in range(10):
            if c in (1, 3, 5, 7):
                row.append("item %d-%d" % (r % 20000, c))
            else:
                row.append(str(r * 10 + c) if c % 4 == 0 else "%.2f" % round(r * 0.37 + c, 2))
        f.write(",".join(row) + "\r\n")
PY
}
make_csv data.csv "$rows"

session() {  # NAME CONTENT
  printf '[Convert]\r\nConvertType=FileToFile\r\n%s' "$2" >"$1"
}
to_xlsx() {  # SESSION SOURCE TARGET
  session "$1" "SourceType=Csv"$'\r\n'"SourceEncodingName=UTF-8"$'\r\n'"SourceDelimiter=,"$'\r\n'\
"SourceQuotedBy=\""$'\r\n'"SourceHeader=1"$'\r\n'"SourceFile=$2"$'\r\n'"DestType=Excel"$'\r\n'\
"DestFile=$3"$'\r\n'"SheetName=Data"$'\r\n'"RecordLimit=1048576"$'\r\n'"SaveType=Replace"$'\r\n'"ReplaceExistFile=-1"$'\r\n'
}
to_csv() {  # SESSION SOURCE TARGET
  session "$1" "SourceType=Excel"$'\r\n'"SourceFile=$2"$'\r\n'"Sheet=Data"$'\r\n'\
"Header=1"$'\r\n'"DestType=Csv"$'\r\n'"DestFile=$3"$'\r\n'"Encoding=UTF-8"$'\r\n'\
"DestDelimiter=,"$'\r\n'"DestQuotedBy=\""$'\r\n'"DestHeader=1"$'\r\n'
}
to_xlsx to-xlsx.qsn data.csv ours.xlsx
to_csv read-theirs.qsn theirs.xlsx from-theirs.csv
to_csv read-ours.qsn ours.xlsx from-ours.csv
cat >write.py <<'PY'
import csv, sys, openpyxl
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet("Data")
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    rows = csv.reader(f)
    ws.append(next(rows))
    for row in rows:
        ws.append([v if i in (1, 3, 5, 7) else float(v) for i, v in enumerate(row)])
wb.save(sys.argv[2])
PY
cat >read.py <<'PY'
import csv, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
with open(sys.argv[2], "w", newline="", encoding="utf-8") as f:
    w = csv.writer(f)
    for row in wb["Data"].iter_rows(values_only=True):
        w.writerow(row)
PY
quarlen() {  # NAME SESSION
  rm -f run.log
  measure "$1" "$QUARLENCMD" "session=$2" "logfile=$WORK/run.log"
  grep -q "End Convert" run.log || { echo "$1: the run did not end well:"; cat run.log; exit 1; }
}
export WORK QUARLENCMD
export -f run_quarlen

/usr/bin/python3 write.py data.csv theirs.xlsx
echo "CSV to a new .xlsx, $rows x 10:"
# Each pair runs the yardstick first, so the ratio is how many times quarlencmd is faster.
if [ -n "$LXW" ]; then
  PAIRS=$pairs measure_pairs libxlsxwriter-const "'$LXW' data.csv lxw.xlsx" \
    quarlencmd-write "run_quarlen '$WORK/to-xlsx.qsn'"
fi
echo ".xlsx (openpyxl's) to CSV:"
PAIRS=$pairs measure_pairs openpyxl-read_only "/usr/bin/python3 read.py theirs.xlsx py-theirs.csv" \
  quarlencmd-read "run_quarlen '$WORK/read-theirs.qsn'"
echo ".xlsx (ours) to CSV, once: "
quarlen quarlencmd-read-ours read-ours.qsn
ls -l ours.xlsx theirs.xlsx | awk '{print "  " $9 ": " $5 " bytes"}'

# Every CSV written holds the source's values (numbers compared as numbers).
/usr/bin/python3 - data.csv from-ours.csv from-theirs.csv py-theirs.csv <<'PY'
import csv, sys
def rows(name):
    with open(name, newline="", encoding="utf-8") as f:
        return [[float(v) if i not in (1, 3, 5, 7) and r else v for i, v in enumerate(row)] for r, row in enumerate(csv.reader(f))]
want = rows(sys.argv[1])
for name in sys.argv[2:]:
    got = rows(name)
    assert got == want, "%s differs from the source (%d rows, first difference at row %d)" % (
        name, len(got), next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want))))
print("  every CSV holds the source's %d rows" % len(want))
PY

if [ "${FLAT:-0}" = 1 ]; then
  big=$((rows * 10))
  echo "memory at $big x 10 cells (quarlencmd, once each):"
  make_csv big.csv "$big"
  to_xlsx big-xlsx.qsn big.csv big.xlsx
  to_csv big-csv.qsn big.xlsx big-back.csv
  quarlen quarlencmd-write-x10 big-xlsx.qsn
  quarlen quarlencmd-read-x10 big-csv.qsn
  [ "$(wc -l <big-back.csv)" = "$(wc -l <big.csv)" ] || { echo "the big CSV came back short" >&2; exit 1; }
  echo "  the big CSV came back with all its $(wc -l <big.csv) lines"
fi
