#!/usr/bin/env bash
# Whole-process comparison of quarlencmd's JSON and XML targets with other tools on one
# generated CSV file: quarlencmd CSV->JSON (array of objects) and CSV->XML (session files),
# DuckDB on one thread (COPY ... TO ... (FORMAT JSON, ARRAY true) through the npm package
# @duckdb/node-api, installed by this script into build-bench/duckdb-node; never a
# dependency of the program) and Miller (--icsv --ojson). Prints wall time and peak memory
# (max RSS) per run and the ratios to quarlencmd; a quarlencmd run on a 128 MiB file shows
# whether its peak memory grows with the file.
#
# Usage: bench/compare-json-xml.sh [SIZE_MIB]      (default 256)
# Environment: BENCH_DIR (work folder, default /tmp/quarlen-bench-json), BENCH_BUILD (build
# folder, default build-bench; configured as Release here), KEEP=1 keeps the work files.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SIZE_MIB=${1:-256}
WORK=${BENCH_DIR:-/tmp/quarlen-bench-json}
BUILD=${BENCH_BUILD:-$ROOT/build-bench}
SMALL_MIB=128  # above the 100 MiB up to which sources are read into memory whole
CHECK_MIB=8    # a file small enough for Python to load every output whole

mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
INPUT=$WORK/input-${SIZE_MIB}m.csv
SMALL=$WORK/input-${SMALL_MIB}m.csv
CHECK=$WORK/input-${CHECK_MIB}m.csv

# ---- build and tools -------------------------------------------------------------------
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARLEN_GUI=OFF \
    -DQUARLEN_SANITIZE=OFF >/dev/null
fi
ninja -C "$BUILD" -j "${JOBS:-3}" quarlencmd >/dev/null
QUARLENCMD=$BUILD/quarlencmd
DUCKDB_DIR=$BUILD/duckdb-node
if [ ! -d "$DUCKDB_DIR/node_modules/@duckdb/node-api" ]; then
  mkdir -p "$DUCKDB_DIR"
  (cd "$DUCKDB_DIR" && npm install --silent --no-audit --no-fund @duckdb/node-api >/dev/null)
fi
cat >"$DUCKDB_DIR/copy-json.js" <<'EOF'
// node copy-json.js INPUT OUTPUT: the CSV file as one JSON array of objects, one thread.
const { DuckDBInstance } = require('@duckdb/node-api');
(async () => {
  const instance = await DuckDBInstance.create(':memory:', { threads: '1' });
  const connection = await instance.connect();
  const quote = (s) => "'" + s.replace(/'/g, "''") + "'";
  await connection.run(`COPY (SELECT * FROM read_csv(${quote(process.argv[2])})) TO ${quote(process.argv[3])} (FORMAT JSON, ARRAY true)`);
})().catch((e) => { console.error(e); process.exit(1); });
EOF

# ---- input -----------------------------------------------------------------------------
# Eight columns: a running id, text with commas, quotes, a backslash and accents, amounts,
# quantities, dates, a flag and an optional note. Rows come from a fixed pool.
make_input() {  # size in MiB, file
  python3 - "$1" "$2" <<'EOF'
import random, sys
size = int(sys.argv[1]) * 1024 * 1024
rnd = random.Random(11)
names = ['Harbor Supplies', 'Smith, Jones & Partners', 'The "Corner" Store', 'Müller Bau', 'C:\\Vega Studios']
notes = ['', 'Call before delivery <gate 4411>', 'Invoice to "Accounts Payable"', 'Urgent']
def q(s):
    return '"' + s.replace('"', '""') + '"' if (',' in s or '"' in s) else s
pool = []
for i in range(4096):
    pool.append(','.join([
        q(rnd.choice(names)), '%d.%02d' % (rnd.randint(0, 9999), rnd.randint(0, 99)), str(rnd.randint(1, 500)),
        '2024-%02d-%02d' % (rnd.randint(1, 12), rnd.randint(1, 28)), rnd.choice(['Y', 'N']),
        'C%06d' % rnd.randint(0, 999999), q(rnd.choice(notes))]))
with open(sys.argv[2], 'w', encoding='utf-8', newline='') as out:
    out.write('id,customer,amount,quantity,order_date,flag,code,note\n')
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
for pair in "$SIZE_MIB:$INPUT" "$SMALL_MIB:$SMALL" "$CHECK_MIB:$CHECK"; do
  [ -f "${pair#*:}" ] || { echo "generating ${pair#*:} ..."; make_input "${pair%%:*}" "${pair#*:}"; }
done

# ---- session files ---------------------------------------------------------------------
write_session() {  # session file, source, target, target type, format key lines...
  local file=$1 source=$2 target=$3 type=$4
  shift 4
  printf '%s\r\n' "[Convert]" "ConvertType=FileToFile" "SourceType=Csv" "DestType=$type" \
    "SourceFile=$source" "SourceEncodingName=UTF-8" "TxtStartRow=1" "SourceDelimiter=," \
    'SourceQuotedBy="' "SourceHeader=1" "SourceMultiLine=0" "DestFile=$target" "Encoding=UTF-8" "$@" \
    "Fields=id;;;|customer;;;|amount;;;|quantity;;;|order_date;;;|flag;;;|code;;;|note;;;" \
    "ErrorsToAllow=0" >"$file"
}
JSON_KEYS=("JsonFormat=Array Without Name" "ArrayName=")
XML_KEYS=("RootName=" "RecordName=" "FieldNodeType=Child Element")
write_session "$WORK/json.qsn" "$INPUT" "$WORK/out-quarlen.json" Json "${JSON_KEYS[@]}"
write_session "$WORK/xml.qsn" "$INPUT" "$WORK/out-quarlen.xml" Xml "${XML_KEYS[@]}"
write_session "$WORK/small-json.qsn" "$SMALL" "$WORK/out-small.json" Json "${JSON_KEYS[@]}"
write_session "$WORK/small-xml.qsn" "$SMALL" "$WORK/out-small.xml" Xml "${XML_KEYS[@]}"
write_session "$WORK/check-json.qsn" "$CHECK" "$WORK/out-check.json" Json "${JSON_KEYS[@]}"
write_session "$WORK/check-xml.qsn" "$CHECK" "$WORK/out-check.xml" Xml "${XML_KEYS[@]}"

# ---- measuring -------------------------------------------------------------------------
. "$ROOT/bench/common.sh"
export -f run_quarlen
export QUARLENCMD WORK

# The small file's outputs, read whole by Python, must hold the input's records value for
# value (numbers as numbers in JSON); the large outputs must hold as many records.
run_quarlen "$WORK/check-json.qsn"
run_quarlen "$WORK/check-xml.qsn"
python3 - "$CHECK" "$WORK/out-check.json" "$WORK/out-check.xml" <<'EOF'
import csv, json, sys, xml.etree.ElementTree as ET
rows = list(csv.DictReader(open(sys.argv[1], newline='', encoding='utf-8')))
objects = json.load(open(sys.argv[2], encoding='utf-8'))
records = [{c.tag: c.text or '' for c in r} for r in ET.parse(sys.argv[3]).getroot()]
assert len(objects) == len(rows) == len(records), (len(objects), len(rows), len(records))
for row, obj, rec in zip(rows, objects, records):
    assert list(obj) == list(row), (row, obj)
    for k, v in obj.items():
        assert (v == row[k]) if isinstance(v, str) else (float(v) == float(row[k])), (k, row, obj)
    assert rec == row, (row, rec)
print('  outputs of the %d-row check file read back value for value' % len(rows))
EOF
ROWS=$(($(wc -l <"$INPUT") - 1))
echo "input: $INPUT ($(du -m "$INPUT" | cut -f1) MiB, $ROWS rows), $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
measure quarlen-json bash -c 'run_quarlen "$WORK/json.qsn"'
[ "$(grep -c $'^\t{\r$' "$WORK/out-quarlen.json")" = "$ROWS" ] || { echo "quarlen-json: record count differs"; exit 1; }
measure quarlen-xml bash -c 'run_quarlen "$WORK/xml.qsn"'
[ "$(grep -c $'^  <Record>\r$' "$WORK/out-quarlen.xml")" = "$ROWS" ] || { echo "quarlen-xml: record count differs"; exit 1; }
measure quarlen-json-${SMALL_MIB}m bash -c 'run_quarlen "$WORK/small-json.qsn"'
measure quarlen-xml-${SMALL_MIB}m bash -c 'run_quarlen "$WORK/small-xml.qsn"'
measure duckdb-json node "$DUCKDB_DIR/copy-json.js" "$INPUT" "$WORK/out-duckdb.json"
measure mlr-json sh -c 'exec mlr --icsv --ojson cat "$0" >"$1"' "$INPUT" "$WORK/out-mlr.json"
rm -f "$WORK"/out-*

# ---- report ----------------------------------------------------------------------------
echo
python3 - "$RESULTS" <<'EOF'
import sys
rows = {}
for line in open(sys.argv[1]):
    name, secs, kib = line.split()
    rows[name] = (float(secs), int(kib))
base = rows['quarlen-json']
print('%-20s %9s %10s %14s %14s' % ('run', 'seconds', 'peak MiB', 'time / quarlen', 'mem / quarlen'))
for name, (secs, kib) in rows.items():
    if name.startswith('quarlen'):
        print('%-20s %9.2f %10.1f' % (name, secs, kib / 1024))
    else:
        print('%-20s %9.2f %10.1f %14.2f %14.2f' % (name, secs, kib / 1024, secs / base[0], kib / base[1]))
print('ratios: the tool against quarlencmd CSV to JSON; above 1 means it took longer / used more memory')
EOF
[ "${KEEP:-0}" = 1 ] || rm -f "$WORK"/out-*
