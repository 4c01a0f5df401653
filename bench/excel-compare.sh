#!/usr/bin/env bash
# The Excel source and target as whole processes beside openpyxl: a CSV of 100,000 rows x 10
# columns (five number columns, five text columns: 1,000,000 cells) converted by quarlencmd to
# .xlsx and back to CSV through session files, and by python3-openpyxl (`write_only` from the
# CSV; `read_only` iterating the values into Python's csv writer). Both readers read both
# workbooks. GNU time (-v) gives each process's wall time, CPU time and peak memory; each run
# is repeated RUNS times (default 3) and the fastest counts.
# Usage: bench/excel-compare.sh [build-folder] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
runs=${2:-3}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARLEN_BENCH=ON \
    -DQUARLEN_TESTS=OFF -DQUARLEN_GUI=OFF >/dev/null
fi
ninja -C "$build" -j "${JOBS:-3}" quarlencmd >/dev/null
QUARLENCMD=$PWD/$build/quarlencmd
[ -x /usr/bin/time ] || { echo "GNU time is missing (scripts/install-deps installs it)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work XDG_CONFIG_HOME=$work/.config
cd "$work"

/usr/bin/python3 - data.csv <<'PY'
import csv, sys
with open(sys.argv[1], "w", newline="", encoding="utf-8") as f:
    w = csv.writer(f, lineterminator="\r\n")
    w.writerow(["n1", "t1", "n2", "t2", "n3", "t3", "n4", "t4", "n5", "t5"])
    for r in range(100000):
        row = []
        for c in range(5):
            row.append(r * 10 + c if c % 2 == 0 else round(r * 0.37 + c, 2))
            row.append("item %d-%d" % (r % 20000, c))
        w.writerow(row)
PY

session() {  # NAME CONTENT
  printf '[Convert]\r\nConvertType=FileToFile\r\n%s' "$2" >"$1"
}
session to-xlsx.qsn "SourceType=Csv"$'\r\n'"SourceEncodingName=UTF-8"$'\r\n'"SourceDelimiter=,"$'\r\n'\
"SourceQuotedBy=\""$'\r\n'"SourceHeader=1"$'\r\n'"SourceFile=data.csv"$'\r\n'"DestType=Excel"$'\r\n'\
"DestFile=ours.xlsx"$'\r\n'"SheetName=Data"$'\r\n'"RecordLimit=1048576"$'\r\n'"SaveType=Replace"$'\r\n'"ReplaceExistFile=-1"$'\r\n'
for book in ours theirs; do
  session "read-$book.qsn" "SourceType=Excel"$'\r\n'"SourceFile=$book.xlsx"$'\r\n'"Sheet=Data"$'\r\n'\
"Header=1"$'\r\n'"DestType=Csv"$'\r\n'"DestFile=from-$book.csv"$'\r\n'"Encoding=UTF-8"$'\r\n'\
"DestDelimiter=,"$'\r\n'"DestQuotedBy=\""$'\r\n'"DestHeader=1"$'\r\n'
done
cat >write.py <<'PY'
import csv, sys, openpyxl
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet("Data")
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    rows = csv.reader(f)
    ws.append(next(rows))
    for row in rows:
        ws.append([float(v) if i % 2 == 0 else v for i, v in enumerate(row)])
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

# NAME COMMAND...: the fastest of $runs runs as "NAME|wall s|cpu s|peak KiB".
best() {
  local name=$1 line="" fastest=""
  shift
  for _ in $(seq "$runs"); do
    rm -f run.log
    /usr/bin/time -v -o time.txt "$@" >out.txt 2>&1 || { echo "$name failed:"; cat out.txt time.txt; exit 1; }
    local wall cpu peak
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/{n=split($2,p,":"); s=0; for(i=1;i<=n;i++) s=s*60+p[i]; print s}' time.txt)
    cpu=$(awk -F': ' '/User time/{u=$2} /System time/{s=$2} END{printf "%.2f", u+s}' time.txt)
    peak=$(awk -F': ' '/Maximum resident/{print $2}' time.txt)
    if [ -z "$fastest" ] || awk -v a="$wall" -v b="$fastest" 'BEGIN{exit !(a < b)}'; then
      fastest=$wall
      line="$name|$wall|$cpu|$peak"
    fi
  done
  echo "$line" | tee -a results.txt
}
# NAME SESSION: best of the quarlencmd runs, each of which must end its run log with "End Convert".
quarlen() {
  best "$1" "$QUARLENCMD" "session=$2" "logfile=$work/run.log"
  grep -q "End Convert" run.log || { echo "$1: the run did not end well:"; cat run.log; exit 1; }
}

: >results.txt
echo "name|wall s|cpu s|peak KiB"
quarlen "quarlencmd CSV to .xlsx" to-xlsx.qsn
best "openpyxl write_only CSV to .xlsx" /usr/bin/python3 write.py data.csv theirs.xlsx
quarlen "quarlencmd .xlsx to CSV (openpyxl's workbook)" read-theirs.qsn
best "openpyxl read_only .xlsx to CSV (openpyxl's workbook)" /usr/bin/python3 read.py theirs.xlsx py-theirs.csv
quarlen "quarlencmd .xlsx to CSV (our workbook)" read-ours.qsn
best "openpyxl read_only .xlsx to CSV (our workbook)" /usr/bin/python3 read.py ours.xlsx py-ours.csv
ls -l ours.xlsx theirs.xlsx | awk '{print $9 ": " $5 " bytes"}'

# Every CSV written holds the source's values (numbers compared as numbers).
/usr/bin/python3 - data.csv from-ours.csv from-theirs.csv py-ours.csv py-theirs.csv <<'PY'
import csv, sys
def rows(name):
    with open(name, newline="", encoding="utf-8") as f:
        return [[float(v) if i % 2 == 0 and r else v for i, v in enumerate(row)] for r, row in enumerate(csv.reader(f))]
want = rows(sys.argv[1])
for name in sys.argv[2:]:
    got = rows(name)
    assert got == want, "%s differs from the source (%d rows, first difference at row %d)" % (
        name, len(got), next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want))))
print("every CSV holds the source's 100,001 rows")
PY

awk -F'|' '{wall[NR]=$2} END{
  printf "write: openpyxl / quarlencmd time %.1f\n", wall[2] / wall[1];
  printf "read (openpyxl'"'"'s workbook): openpyxl / quarlencmd time %.1f (goal >= 10)\n", wall[4] / wall[3];
  printf "read (our workbook): openpyxl / quarlencmd time %.1f (goal >= 10)\n", wall[6] / wall[5]}' results.txt
