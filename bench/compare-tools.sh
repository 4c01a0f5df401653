#!/usr/bin/env bash
# Whole-process comparison of quarlencmd with other CSV tools on one generated file:
# quarlencmd CSV->CSV and CSV->TSV (session files), Miller, Python's csv module and
# sqlite3 import + export. Prints wall time and peak memory (max RSS) per tool and the
# ratios to quarlencmd; a quarlencmd run on a 128 MiB file shows whether its peak
# memory grows with the file.
#
# Usage: bench/compare-tools.sh [SIZE_MIB]      (default 1024, i.e. 1 GiB)
# Environment: BENCH_DIR (work folder, default /tmp/quarlen-bench), BENCH_BUILD (build
# folder, default build-bench; configured as Release here), KEEP=1 keeps the work files.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SIZE_MIB=${1:-1024}
WORK=${BENCH_DIR:-/tmp/quarlen-bench}
BUILD=${BENCH_BUILD:-$ROOT/build-bench}
SMALL_MIB=128  # above the 100 MiB up to which sources are read into memory whole

mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
INPUT=$WORK/input-${SIZE_MIB}m.csv
SMALL=$WORK/input-${SMALL_MIB}m.csv

# ---- build -----------------------------------------------------------------------------
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARLEN_GUI=OFF \
    -DQUARLEN_SANITIZE=OFF >/dev/null
fi
ninja -C "$BUILD" quarlencmd >/dev/null
QUARLENCMD=$BUILD/quarlencmd

# ---- input -----------------------------------------------------------------------------
# Ten columns: numbers, quoted text with commas and doubled quotes, dates, blanks. Rows
# come from a fixed pool with a running id, so generating 1 GiB takes seconds, not minutes.
make_input() {  # size in MiB, file
  python3 - "$1" "$2" <<'EOF'
import random, sys
size = int(sys.argv[1]) * 1024 * 1024
rnd = random.Random(7)
names = ['Harbor Supplies', 'Smith, Jones and Partners', 'The "Corner" Store', 'Müller Bau', 'Vega Studios']
cities = ['Boston', 'Hamburg', 'Kraków', '', 'Leeds']
notes = ['', 'Call before delivery, gate code 4411', 'Invoice to "Accounts Payable"', 'Urgent']
def q(s):
    return '"' + s.replace('"', '""') + '"' if (',' in s or '"' in s) else s
pool = []
for i in range(4096):
    pool.append(','.join([
        q(rnd.choice(names)), q(rnd.choice(cities)),
        '2024-%02d-%02d' % (rnd.randint(1, 12), rnd.randint(1, 28)),
        '%d.%02d' % (rnd.randint(0, 9999), rnd.randint(0, 99)), str(rnd.randint(1, 500)),
        rnd.choice(['Y', 'N', '']), 'C%06d' % rnd.randint(0, 999999), q(rnd.choice(notes)),
        '%02d:%02d:%02d' % (rnd.randint(0, 23), rnd.randint(0, 59), rnd.randint(0, 59))]))
with open(sys.argv[2], 'w', encoding='utf-8', newline='') as out:
    out.write('id,customer,city,order_date,amount,quantity,flag,code,note,order_time\n')
    written, row, chunk = 0, 0, []
    while written < size:
        chunk.clear()
        for _ in range(10000):
            row += 1
            chunk.append('%d,%s\n' % (row, pool[row % 4096]))
        text = ''.join(chunk)
        out.write(text)
        written += len(text.encode('utf-8'))
EOF
}
[ -f "$INPUT" ] || { echo "generating $INPUT ..."; make_input "$SIZE_MIB" "$INPUT"; }
[ -f "$SMALL" ] || make_input "$SMALL_MIB" "$SMALL"

# ---- session files ---------------------------------------------------------------------
write_session() {  # session file, source, target, target type, delimiter
  local fields
  fields="id;;;|customer;;;|city;;;|order_date;;;|amount;;;|quantity;;;|flag;;;|code;;;|note;;;|order_time;;;"
  printf '%s\r\n' "[Convert]" "ConvertType=FileToFile" "SourceType=Csv" "DestType=$4" \
    "SourceStoreType=" "Columns=" "SelectedColumnNames=" "MapColumns=0" "SourceFile=$2" \
    "SourceUrl=" "SourceEncodingName=UTF-8" "TxtStartRow=1" "SourceDelimiter=," \
    'SourceQuotedBy="' "SourceHeader=1" "SourceMultiLine=0" "SourceColumnCount=0" \
    "DestFile=$3" "Encoding=UTF-8" "DestDelimiter=$5" 'DestQuotedBy="' "DestQuotedNumber=0" \
    "DestHeader=1" "DestTrailing=0" "DestReplaceCRLF=0" "Fields=$fields" "LoadRowsType=" \
    "LoadRows=0" "SkipRows=0" "ErrorsToAllow=0" "LogFile=" >"$1"
}
write_session "$WORK/csv.qsn" "$INPUT" "$WORK/out-quarlen.csv" Csv ","
write_session "$WORK/tsv.qsn" "$INPUT" "$WORK/out-quarlen.tsv" Tsv "TAB"
write_session "$WORK/small.qsn" "$SMALL" "$WORK/out-small.csv" Csv ","

# ---- measuring -------------------------------------------------------------------------
# measure NAME COMMAND...: runs the command, appends "NAME seconds peak-KiB" to RESULTS.
RESULTS=$WORK/results.txt
: >"$RESULTS"
measure() {
  local name=$1
  shift
  sync
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f '%e %M' -o "$WORK/time.txt" "$@" >/dev/null 2>"$WORK/stderr.txt" || {
      echo "$name failed:"; cat "$WORK/stderr.txt"; exit 1; }
  else
    python3 -c '
import resource, subprocess, sys, time
start = time.monotonic()
rc = subprocess.call(sys.argv[2:], stdout=subprocess.DEVNULL, stderr=open(sys.argv[1] + "/stderr.txt", "w"))
elapsed = time.monotonic() - start
open(sys.argv[1] + "/time.txt", "w").write("%.2f %d\n" % (elapsed, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss))
sys.exit(rc)' "$WORK" "$@" || { echo "$name failed:"; cat "$WORK/stderr.txt"; exit 1; }
  fi
  echo "$name $(tail -n 1 "$WORK/time.txt")" >>"$RESULTS"
  echo "  $name: $(tail -n 1 "$WORK/time.txt") (s, KiB)"
}

run_quarlen() {  # session
  rm -f "$WORK/run.log"
  "$QUARLENCMD" "session=$1" "logfile=$WORK/run.log" || {
    echo "quarlencmd failed on $1; run log:" >&2; cat "$WORK/run.log" >&2; return 1; }
}
export -f run_quarlen
export QUARLENCMD WORK

check_output() {  # name, output file: the output must hold the input's records, value for value
  python3 - "$INPUT" "$2" "$1" <<'EOF2' || exit 1
import csv, itertools, sys
delimiter = "\t" if sys.argv[2].endswith(".tsv") else ","
with open(sys.argv[1], newline="", encoding="utf-8") as a, open(sys.argv[2], newline="", encoding="utf-8") as b:
    pairs = itertools.zip_longest(csv.reader(a), csv.reader(b, delimiter=delimiter))
    for number, (want, got) in enumerate(pairs, 1):
        if want != got:
            sys.exit("%s: record %d differs: %r instead of %r" % (sys.argv[3], number, got, want))
EOF2
}

echo "input: $INPUT ($(du -m "$INPUT" | cut -f1) MiB, $(($(wc -l <"$INPUT") - 1)) rows), $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
measure quarlen-csv bash -c 'run_quarlen "$WORK/csv.qsn"'
check_output quarlen-csv "$WORK/out-quarlen.csv"
measure quarlen-tsv bash -c 'run_quarlen "$WORK/tsv.qsn"'
check_output quarlen-tsv "$WORK/out-quarlen.tsv"
measure quarlen-csv-${SMALL_MIB}m bash -c 'run_quarlen "$WORK/small.qsn"'
measure mlr-csv sh -c 'exec mlr --icsv --ocsv cat "$0" >"$1"' "$INPUT" "$WORK/out-mlr.csv"
measure mlr-tsv sh -c 'exec mlr --icsv --otsv cat "$0" >"$1"' "$INPUT" "$WORK/out-mlr.tsv"
measure python-csv python3 -c '
import csv, sys
with open(sys.argv[1], newline="", encoding="utf-8") as src, open(sys.argv[2], "w", newline="", encoding="utf-8") as dst:
    writer = csv.writer(dst, lineterminator="\n")
    for row in csv.reader(src):
        writer.writerow(row)' "$INPUT" "$WORK/out-python.csv"
rm -f "$WORK/bench.db"
measure sqlite3-csv sh -c 'sqlite3 "$2" ".import --csv $0 t" && exec sqlite3 -csv -header "$2" "select * from t" >"$1"' \
  "$INPUT" "$WORK/out-sqlite.csv" "$WORK/bench.db"
check_output sqlite3-csv "$WORK/out-sqlite.csv"

# ---- report ----------------------------------------------------------------------------
echo
python3 - "$RESULTS" "$SMALL_MIB" <<'EOF'
import sys
rows = {}
for line in open(sys.argv[1]):
    name, secs, kib = line.split()
    rows[name] = (float(secs), int(kib))
ref = {'csv': rows['quarlen-csv'], 'tsv': rows['quarlen-tsv']}
print('%-18s %9s %10s %14s %14s' % ('tool', 'seconds', 'peak MiB', 'time / quarlen', 'mem / quarlen'))
for name, (secs, kib) in rows.items():
    base = ref['tsv' if name.endswith('tsv') else 'csv']
    if name.startswith('quarlen-csv-'):
        print('%-18s %9.2f %10.1f' % (name, secs, kib / 1024))
        continue
    print('%-18s %9.2f %10.1f %14.2f %14.2f' % (name, secs, kib / 1024, secs / base[0], kib / base[1]))
small = rows['quarlen-csv-%sm' % sys.argv[2]][1]
print('\nquarlencmd peak memory: %.1f MiB on the full file, %.1f MiB on %s MiB' %
      (rows['quarlen-csv'][1] / 1024, small / 1024, sys.argv[2]))
print('ratios above 1 mean the tool took longer / used more memory than quarlencmd')
EOF

[ "${KEEP:-0}" = 1 ] || rm -f "$WORK"/out-* "$WORK/bench.db"
