#!/usr/bin/env bash
# Whole-process comparison of quarlencmd with other CSV tools, side by side in one run, on
# generated files of two sizes (default 32 MiB and 256 MiB): quarlencmd CSV->CSV through a
# session file, DuckDB with one thread (COPY from read_csv to CSV, through its Node.js API),
# Miller (mlr --icsv --ocsv cat) and a Python csv reader-writer loop. Prints wall time, peak
# memory (max RSS) and throughput per tool and size, and the two ratios the project watches:
# quarlencmd's throughput on the small file against the large one, and quarlencmd against
# DuckDB on the large one. Both ratios come from runs in alternation (A B A B ...), taken pair
# by pair, and the median of the pairs counts: a machine whose speed drifts, or that other
# processes load, then slows both sides of a pair alike.
#
# Usage: bench/compare-tools.sh [SMALL_MIB LARGE_MIB]     (default 32 256)
# Environment: BENCH_DIR (work folder, default /tmp/quarlen-bench), BENCH_BUILD (build
# folder, default build-bench; configured as Release here), RUNS (pairs of runs for each
# ratio; default 5), KEEP=1 keeps the outputs.
#
# DuckDB comes from the npm package @duckdb/node-api, installed by this script into
# $BENCH_BUILD/duckdb-node; it is only a yardstick, never a dependency of Quarlen. Every tool
# runs single-threaded (quarlencmd starts no thread), one after the other, so the comparison
# uses one core and leaves the machine to others.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SIZES=("${1:-32}" "${2:-256}")
WORK=${BENCH_DIR:-/tmp/quarlen-bench}
BUILD=${BENCH_BUILD:-$ROOT/build-bench}
RUNS=${RUNS:-5}
DUCKDB_VERSION=1.5.6-r.1

mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)

# ---- build and tools --------------------------------------------------------------------
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARLEN_GUI=OFF \
    -DQUARLEN_SANITIZE=OFF -DQUARLEN_TESTS=OFF >/dev/null
fi
ninja -C "$BUILD" -j "${JOBS:-3}" quarlencmd >/dev/null
QUARLENCMD=$BUILD/quarlencmd

DUCKDB_DIR=$BUILD/duckdb-node
if [ ! -d "$DUCKDB_DIR/node_modules/@duckdb/node-api" ]; then
  echo "installing @duckdb/node-api $DUCKDB_VERSION into $DUCKDB_DIR ..."
  mkdir -p "$DUCKDB_DIR"
  npm install --prefix "$DUCKDB_DIR" --no-audit --no-fund --silent "@duckdb/node-api@$DUCKDB_VERSION" >/dev/null
fi
# Copies the CSV through DuckDB with one thread, every column read as text (as quarlencmd and
# the other tools keep the values' texts); prints the time of the query alone on stderr.
cat >"$WORK/duckdb-copy.js" <<'EOF'
const { DuckDBInstance } = require(process.argv[2] + '/node_modules/@duckdb/node-api');
const quote = (s) => "'" + s.replace(/'/g, "''") + "'";
(async () => {
  const instance = await DuckDBInstance.create(':memory:', { threads: '1' });
  const connection = await instance.connect();
  const start = process.hrtime.bigint();
  await connection.run(`COPY (SELECT * FROM read_csv(${quote(process.argv[3])}, header = true, all_varchar = true)) ` +
                       `TO ${quote(process.argv[4])} (HEADER, DELIMITER ',')`);
  console.error('query seconds ' + (Number(process.hrtime.bigint() - start) / 1e9).toFixed(3));
})().catch((e) => { console.error(e); process.exit(1); });
EOF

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

# ---- session files ---------------------------------------------------------------------
write_session() {  # session file, source, target
  local fields
  fields="id;;;|customer;;;|city;;;|order_date;;;|amount;;;|quantity;;;|flag;;;|code;;;|note;;;|order_time;;;"
  printf '%s\r\n' "[Convert]" "ConvertType=FileToFile" "SourceType=Csv" "DestType=Csv" \
    "SourceStoreType=" "Columns=" "SelectedColumnNames=" "MapColumns=0" "SourceFile=$2" \
    "SourceUrl=" "SourceEncodingName=UTF-8" "TxtStartRow=1" "SourceDelimiter=," \
    'SourceQuotedBy="' "SourceHeader=1" "SourceMultiLine=0" "SourceColumnCount=0" \
    "DestFile=$3" "Encoding=UTF-8" "DestDelimiter=," 'DestQuotedBy="' "DestQuotedNumber=0" \
    "DestHeader=1" "DestTrailing=0" "DestReplaceCRLF=0" "Fields=$fields" "LoadRowsType=" \
    "LoadRows=0" "SkipRows=0" "ErrorsToAllow=0" "LogFile=" >"$1"
}

# ---- measuring -------------------------------------------------------------------------
# measure NAME COMMAND...: runs the command under GNU time, appends "NAME seconds peak-KiB
# cpu-seconds" to RESULTS (cpu: user + system, which a busy machine disturbs less than the wall
# time).
RESULTS=$WORK/results.txt
: >"$RESULTS"
measure() {
  local name=$1
  shift
  /usr/bin/time -f '%e %M %U %S' -o "$WORK/time.txt" "$@" >/dev/null 2>"$WORK/stderr.txt" || {
    echo "$name failed:"; cat "$WORK/stderr.txt"; exit 1; }
  local wall kib user sys cpu query
  read -r wall kib user sys < <(tail -n 1 "$WORK/time.txt")
  cpu=$(python3 -c "print('%.2f' % ($user + $sys))")
  echo "$name $wall $kib $cpu" >>"$RESULTS"
  query=$(grep -o 'query seconds [0-9.]*' "$WORK/stderr.txt" | cut -d' ' -f3 || true)
  [ -n "$query" ] && echo "$name-query $query 0 $query" >>"$RESULTS"
  echo "  $name: $wall s, $kib KiB, cpu $cpu s${query:+, query alone $query s}"
}

check_output() {  # name, input, output file: the output must hold the input's records, value for value
  python3 - "$2" "$3" "$1" <<'EOF2' || exit 1
import csv, itertools, sys
with open(sys.argv[1], newline="", encoding="utf-8") as a, open(sys.argv[2], newline="", encoding="utf-8") as b:
    for number, (want, got) in enumerate(itertools.zip_longest(csv.reader(a), csv.reader(b)), 1):
        if want != got:
            sys.exit("%s: record %d differs: %r instead of %r" % (sys.argv[3], number, got, want))
EOF2
}

echo "$(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
for size in "${SIZES[@]}"; do
  input=$WORK/input-${size}m.csv
  [ -f "$input" ] || { echo "generating $input ..."; make_input "$size" "$input"; }
  write_session "$WORK/s-${size}m.qsn" "$input" "$WORK/out-quarlen-${size}m.csv"
  echo "input: $input ($(du -m "$input" | cut -f1) MiB, $(($(wc -l <"$input") - 1)) rows)"
  cat "$input" >/dev/null  # into the page cache
  # quarlencmd and DuckDB in turn, one pair after the other.
  for run in $(seq "$RUNS"); do
    rm -f "$WORK/run.log" "$WORK/out-quarlen-${size}m.csv" "$WORK/out-quarlen-${size}m.csv.bak"
    measure "quarlen-${size}m" "$QUARLENCMD" "session=$WORK/s-${size}m.qsn" "logfile=$WORK/run.log"
    rm -f "$WORK/out-duckdb-${size}m.csv"
    measure "duckdb-${size}m" node "$WORK/duckdb-copy.js" "$DUCKDB_DIR" "$input" "$WORK/out-duckdb-${size}m.csv"
  done
  check_output "quarlen-${size}m" "$input" "$WORK/out-quarlen-${size}m.csv"
  check_output "duckdb-${size}m" "$input" "$WORK/out-duckdb-${size}m.csv"
  measure "mlr-${size}m" sh -c 'exec mlr --icsv --ocsv cat "$0" >"$1"' "$input" "$WORK/out-mlr-${size}m.csv"
  measure "python-${size}m" python3 -c '
import csv, sys
with open(sys.argv[1], newline="", encoding="utf-8") as src, open(sys.argv[2], "w", newline="", encoding="utf-8") as dst:
    writer = csv.writer(dst, lineterminator="\n")
    for row in csv.reader(src):
        writer.writerow(row)' "$input" "$WORK/out-python-${size}m.csv"
  [ "${KEEP:-0}" = 1 ] || rm -f "$WORK"/out-*
done
# quarlencmd on the small and the large file in turn, for the throughput of one against the other.
echo "quarlencmd, ${SIZES[0]} MiB and ${SIZES[1]} MiB in turn"
for run in $(seq "$RUNS"); do
  for size in "${SIZES[@]}"; do
    rm -f "$WORK/run.log" "$WORK/out-quarlen-${size}m.csv" "$WORK/out-quarlen-${size}m.csv.bak"
    measure "turn-${size}m" "$QUARLENCMD" "session=$WORK/s-${size}m.qsn" "logfile=$WORK/run.log"
  done
done
[ "${KEEP:-0}" = 1 ] || rm -f "$WORK"/out-*
echo "load after the runs $(cut -d' ' -f1-3 /proc/loadavg)"

# ---- report ----------------------------------------------------------------------------
echo
python3 - "$RESULTS" "${SIZES[@]}" "$(stat -c %s "$WORK/input-${SIZES[0]}m.csv")" \
  "$(stat -c %s "$WORK/input-${SIZES[1]}m.csv")" <<'EOF'
import statistics, sys
runs = {}  # name -> [(seconds, kib, cpu)] in the order of the runs
for line in open(sys.argv[1]):
    name, secs, kib, cpu = line.split()
    runs.setdefault(name, []).append((float(secs), int(kib), float(cpu)))
small, large = sys.argv[2], sys.argv[3]
def median(name, index):
    return statistics.median(run[index] for run in runs[name])
print('%-22s %9s %9s %10s %10s' % ('tool (median run)', 'seconds', 'cpu s', 'peak MiB', 'MiB/s'))
for size in (small, large):
    for tool in ('quarlen', 'duckdb', 'duckdb-query', 'mlr', 'python'):
        name = '%s-%sm' % (tool, size) if tool != 'duckdb-query' else 'duckdb-%sm-query' % size
        if name not in runs:
            continue
        secs, cpu = median(name, 0), median(name, 2)
        kib = max(run[1] for run in runs[name])
        print('%-22s %9.2f %9.2f %10s %10.0f' % (name, secs, cpu, '%.1f' % (kib / 1024) if kib else '-',
                                               int(size) / secs))
def paired(a, b, index, scale=1.0):  # the median over the pairs of b's figure / a's, and their range
    ratios = [scale * y[index] / x[index] for x, y in zip(runs[a], runs[b])]
    return statistics.median(ratios), min(ratios), max(ratios)
def show(text, figures, goal):
    print('%s: %.2f (pairs %.2f to %.2f) %s' % ((text,) + figures + (goal,)))
print()
scale = int(sys.argv[4]) / int(sys.argv[5])  # throughput is size / time, by the files' bytes
show('quarlencmd throughput %s MiB / %s MiB, wall' % (small, large),
     paired('turn-%sm' % small, 'turn-%sm' % large, 0, scale), '(goal >= 0.80)')
show('quarlencmd throughput %s MiB / %s MiB, cpu ' % (small, large),
     paired('turn-%sm' % small, 'turn-%sm' % large, 2, scale), '')
show('quarlencmd vs DuckDB one thread at %s MiB, whole process, wall' % large,
     paired('quarlen-%sm' % large, 'duckdb-%sm' % large, 0), 'times (goal >= 2)')
show('quarlencmd vs DuckDB one thread at %s MiB, whole process, cpu ' % large,
     paired('quarlen-%sm' % large, 'duckdb-%sm' % large, 2), 'times')
print('quarlencmd peak memory: %.1f MiB at %s MiB, %.1f MiB at %s MiB' %
      (max(r[1] for r in runs['quarlen-%sm' % small]) / 1024, small,
       max(r[1] for r in runs['quarlen-%sm' % large]) / 1024, large))
EOF
