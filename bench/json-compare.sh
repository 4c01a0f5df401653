#!/usr/bin/env bash
# Whole-process comparison of quarlencmd reading JSON with jq and DuckDB: one generated file
# of one object per line, converted to CSV by quarlencmd (a session file), by
# `jq -r '[.a,.b,...]|@csv'` and by DuckDB with one thread (`read_json` copied to CSV through
# the npm package @duckdb/node-api, installed here into a folder of its own under build-bench/;
# it is no dependency of the product). Prints wall time and peak memory (max RSS) per tool and
# the ratios to quarlencmd; a quarlencmd run on a 128 MiB file shows whether its memory grows
# with the file. The generated files live in the work folder and are never committed.
#
# Usage: bench/json-compare.sh [SIZE_MIB]      (default 512)
# Then quarlencmd and DuckDB run in turn, PAIRS times (default 5), and the median of the
# pairs' time ratios is the figure to quote.
# Environment: PAIRS, BENCH_DIR (work folder, default /tmp/quarlen-json-bench), BENCH_BUILD (build
# folder, default build-bench; configured as Release here), KEEP=1 keeps the outputs.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SIZE_MIB=${1:-512}
WORK=${BENCH_DIR:-/tmp/quarlen-json-bench}
BUILD=${BENCH_BUILD:-$ROOT/build-bench}
SMALL_MIB=128  # above the 100 MiB up to which sources are read into memory whole

mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
INPUT=$WORK/input-${SIZE_MIB}m.json
SMALL=$WORK/input-${SMALL_MIB}m.json

# ---- build and tools -------------------------------------------------------------------
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARLEN_GUI=OFF \
    -DQUARLEN_TESTS=OFF -DQUARLEN_SANITIZE=OFF >/dev/null
fi
ninja -C "$BUILD" -j3 quarlencmd >/dev/null
QUARLENCMD=$BUILD/quarlencmd
DUCKDB_DIR=$BUILD/duckdb-node
if [ ! -d "$DUCKDB_DIR/node_modules/@duckdb/node-api" ]; then
  mkdir -p "$DUCKDB_DIR"
  npm install --prefix "$DUCKDB_DIR" --no-audit --no-fund --silent @duckdb/node-api >/dev/null
fi
command -v jq >/dev/null || { echo "jq is missing (apt-get install jq)"; exit 1; }

# ---- input -----------------------------------------------------------------------------
# One object per line, ten members: numbers, text with quotes, commas and accents, a date,
# a boolean and a null. Lines come from a fixed pool with a running id, so generating takes
# seconds.
make_input() {  # size in MiB, file
  python3 - "$1" "$2" <<'EOF'
import json, random, sys
size = int(sys.argv[1]) * 1024 * 1024
rnd = random.Random(7)
names = ['Harbor Supplies', 'Smith, Jones and Partners', 'The "Corner" Store', 'Müller Bau', 'Vega Studios']
cities = ['Boston', 'Hamburg', 'Kraków', '', 'Leeds']
notes = ['', 'Call before delivery, gate code 4411', 'Invoice to "Accounts Payable"', 'Urgent']
pool = []
for i in range(4096):
    record = {'customer': rnd.choice(names), 'city': rnd.choice(cities),
              'order_date': '2024-%02d-%02d' % (rnd.randint(1, 12), rnd.randint(1, 28)),
              'amount': round(rnd.uniform(0, 9999), 2), 'quantity': rnd.randint(1, 500),
              'paid': rnd.choice([True, False]), 'code': 'C%06d' % rnd.randint(0, 999999),
              'note': rnd.choice(notes), 'discount': None if rnd.random() < 0.5 else rnd.randint(1, 30)}
    pool.append(json.dumps(record, ensure_ascii=False, separators=(',', ':'))[1:])
with open(sys.argv[2], 'w', encoding='utf-8', newline='') as out:
    written, row, chunk = 0, 0, []
    while written < size:
        chunk.clear()
        for _ in range(10000):
            row += 1
            chunk.append('{"id":%d,%s\n' % (row, pool[row % 4096]))
        text = ''.join(chunk)
        out.write(text)
        written += len(text.encode('utf-8'))
EOF
}
[ -f "$INPUT" ] || { echo "generating $INPUT ..."; make_input "$SIZE_MIB" "$INPUT"; }
[ -f "$SMALL" ] || make_input "$SMALL_MIB" "$SMALL"
COLUMNS=id,customer,city,order_date,amount,quantity,paid,code,note,discount

# ---- session files ---------------------------------------------------------------------
write_session() {  # session file, source, target
  printf '%s\r\n' "[Convert]" "ConvertType=FileToFile" "SourceType=Json" "DestType=Csv" \
    "SourceStoreType=" "Columns=" "SelectedColumnNames=" "MapColumns=0" "SourceFile=$2" \
    "SourceUrl=" "SourceEncodingName=UTF-8" "DataItem=" "Sublevel=1" "RecordOn=" \
    "ArrayDataMode=Use First Item" "ArrayObjectValueMode=[ARRAY]/{OBJECT}" \
    "DestFile=$3" "Encoding=UTF-8" "DestDelimiter=," 'DestQuotedBy="' "DestQuotedNumber=0" \
    "DestHeader=1" "DestTrailing=0" "DestReplaceCRLF=0" "Fields=" "LoadRowsType=" \
    "LoadRows=0" "SkipRows=0" "ErrorsToAllow=0" "LogFile=" >"$1"
}
write_session "$WORK/json.qsn" "$INPUT" "$WORK/out-quarlen.csv"
write_session "$WORK/small.qsn" "$SMALL" "$WORK/out-small.csv"

cat >"$WORK/duckdb.cjs" <<EOF
const { DuckDBInstance } = require('$DUCKDB_DIR/node_modules/@duckdb/node-api');
(async () => {
  const [input, output] = process.argv.slice(2);
  const instance = await DuckDBInstance.create(':memory:', { threads: '1' });
  const connection = await instance.connect();
  await connection.run(\`COPY (SELECT $COLUMNS FROM read_json('\${input}', format = 'newline_delimited'))
    TO '\${output}' (HEADER, DELIMITER ',')\`);
})().catch((error) => { console.error(error); process.exit(1); });
EOF

# ---- measuring -------------------------------------------------------------------------
. "$ROOT/bench/common.sh"
export -f run_quarlen
export QUARLENCMD WORK

# quarlencmd's rows must hold the input's values (every row counted, the first 20000 compared).
check_output() {
  python3 - "$INPUT" "$WORK/out-quarlen.csv" "${COLUMNS}" <<'EOF2' || exit 1
import csv, json, sys
columns = sys.argv[3].split(',')
def text(value):
    if value is None: return ''  # the delimited-text writer writes null as an empty value
    if value is True: return 'true'
    if value is False: return 'false'
    return str(value)
with open(sys.argv[1], encoding='utf-8') as a, open(sys.argv[2], newline='', encoding='utf-8') as b:
    rows = csv.reader(b)
    if next(rows) != columns: sys.exit('header differs')
    count = 0
    for number, (line, row) in enumerate(zip(a, rows), 1):
        count += 1
        if number <= 20000:
            record = json.loads(line)
            want = [text(record[c]) for c in columns]
            if want != row: sys.exit('row %d differs: %r instead of %r' % (number, row, want))
    rest = sum(1 for _ in rows) + sum(1 for _ in a)
    if rest: sys.exit('row counts differ')
    print('  quarlencmd output checked: %d rows' % count)
EOF2
}

echo "input: $INPUT ($(du -m "$INPUT" | cut -f1) MiB, $(wc -l <"$INPUT") objects), $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
measure quarlen bash -c 'run_quarlen "$WORK/json.qsn"'
check_output
measure quarlen-${SMALL_MIB}m bash -c 'run_quarlen "$WORK/small.qsn"'
measure jq sh -c "exec jq -r '[.${COLUMNS//,/,.}]|@csv' \"\$0\" >\"\$1\"" "$INPUT" "$WORK/out-jq.csv"
measure duckdb-1-thread node "$WORK/duckdb.cjs" "$INPUT" "$WORK/out-duckdb.csv"
echo "  rows: quarlencmd $(($(wc -l <"$WORK/out-quarlen.csv") - 1)), jq $(wc -l <"$WORK/out-jq.csv"), duckdb $(($(wc -l <"$WORK/out-duckdb.csv") - 1))"

# The figure to quote: quarlencmd and DuckDB in turn, A B A B, the median of the pairs' ratios.
echo
measure_pairs quarlencmd "run_quarlen '$WORK/json.qsn'" duckdb-1-thread "node '$WORK/duckdb.cjs' '$INPUT' '$WORK/out-duckdb.csv'"

# ---- report ----------------------------------------------------------------------------
echo
python3 - "$RESULTS" "$SMALL_MIB" <<'EOF'
import sys
rows = {}
for line in open(sys.argv[1]):
    name, secs, kib = line.split()
    rows[name] = (float(secs), int(kib))
base = rows['quarlen']
print('%-18s %9s %10s %14s %14s' % ('tool', 'seconds', 'peak MiB', 'time / quarlen', 'mem / quarlen'))
for name, (secs, kib) in rows.items():
    if name.startswith('quarlen-'):
        print('%-18s %9.2f %10.1f' % (name, secs, kib / 1024))
        continue
    print('%-18s %9.2f %10.1f %14.2f %14.2f' % (name, secs, kib / 1024, secs / base[0], kib / base[1]))
print('ratios above 1 mean the tool took longer / used more memory than quarlencmd')
EOF

[ "${KEEP:-0}" = 1 ] || rm -f "$WORK"/out-*
