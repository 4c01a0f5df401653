#!/usr/bin/env bash
# Whole-process comparison for the SQL script target: quarlencmd writing a PostgreSQL INSERT
# script from a generated CSV, beside sqlite3's `.mode insert` output of the same table (the
# CSV imported beforehand, not timed) and Python's csv module writing the same INSERT lines.
# Prints wall time and peak memory (max RSS) per tool and the ratios to quarlencmd.
#
# Usage: bench/sql-script.sh [SIZE_MIB]      (default 1024, i.e. 1 GiB)
# Environment: BENCH_DIR (work folder, default /tmp/quarlen-bench), BENCH_BUILD (build
# folder, default build-bench; configured as Release here), KEEP=1 keeps the work files.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SIZE_MIB=${1:-1024}
WORK=${BENCH_DIR:-/tmp/quarlen-bench}
BUILD=${BENCH_BUILD:-$ROOT/build-bench}
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
INPUT=$WORK/sql-input-${SIZE_MIB}m.csv

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARLEN_GUI=OFF >/dev/null
fi
ninja -C "$BUILD" quarlencmd >/dev/null

# Orders: an integer key, names with quotes and commas, an amount, a date and a note.
if [ ! -f "$INPUT" ]; then
  echo "generating $INPUT ..."
  /usr/bin/python3 - "$SIZE_MIB" "$INPUT" <<'PY'
import random, sys
size = int(sys.argv[1]) * 1024 * 1024
rnd = random.Random(11)
names = ["O'Brien Ltd", 'Smith, Jones and Partners', 'The "Corner" Store', 'Müller Bau', 'Vega']
notes = ['', 'Call before delivery', "Don't ring", 'Urgent']
def q(s):
    return '"' + s.replace('"', '""') + '"' if (',' in s or '"' in s) else s
pool = [','.join([q(rnd.choice(names)), '%d.%02d' % (rnd.randint(0, 9999), rnd.randint(0, 99)),
                  '2024-%02d-%02d' % (rnd.randint(1, 12), rnd.randint(1, 28)), q(rnd.choice(notes))])
        for _ in range(4096)]
with open(sys.argv[2], 'w', encoding='utf-8', newline='') as out:
    out.write('id,customer,amount,order_date,note\n')
    written, row = 0, 0
    while written < size:
        chunk = []
        for _ in range(10000):
            row += 1
            chunk.append('%d,%s\n' % (row, pool[row % 4096]))
        text = ''.join(chunk)
        out.write(text)
        written += len(text.encode('utf-8'))
PY
fi

SESSION=$WORK/sql.qsn
printf '%s\r\n' "[Convert]" "ConvertType=FileToFile" "SourceType=Csv" "DestType=Sql" \
  "SourceFile=$INPUT" "SourceEncodingName=UTF-8" "TxtStartRow=1" "SourceDelimiter=," \
  'SourceQuotedBy="' "SourceHeader=1" "SourceMultiLine=0" "Columns=0|1|2|3|4" \
  "SelectedColumnNames=id|customer|amount|order_date|note" "MapColumns=0" \
  "Fields=id;;;|customer;;;|amount;;;|order_date;;;|note;;;" "DestFile=$WORK/out-quarlen.sql" \
  "Encoding=UTF-8" "DestDBType=PostgreSQL" "DestTable=orders" "DestMode=insert" "ErrorsToAllow=0" >"$SESSION"

DB=$WORK/sql-bench.sqlite
rm -f "$DB"
sqlite3 "$DB" ".mode csv" ".import $INPUT orders"

PYWRITER=$WORK/csv-to-insert.py
cat >"$PYWRITER" <<'PY'
import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f, open(sys.argv[2], 'w', encoding='utf-8') as out:
    rows = csv.reader(f)
    header = next(rows)
    head = 'insert into "orders" (%s) values (' % ','.join('"%s"' % h for h in header)
    for r in rows:
        out.write(head + r[0] + ",'" + r[1].replace("'", "''") + "'," + r[2] + ",'" + r[3] + "','" +
                  r[4].replace("'", "''") + "');\n")
PY

measure() {  # label, command...
  local label=$1; shift
  /usr/bin/time -f "%e %M" -o "$WORK/time.txt" "$@" >/dev/null 2>&1
  read -r seconds kib <"$WORK/time.txt"
  printf '%-28s %8.2f s %8d MiB\n' "$label" "$seconds" $((kib / 1024))
  printf -v "T_$label" '%s' "$seconds"
}

echo "input: $(du -m "$INPUT" | cut -f1) MiB, $(($(wc -l <"$INPUT") - 1)) rows"
for run in 1 2 3; do
  echo "run $run"
  measure quarlencmd "$BUILD/quarlencmd" "session=$SESSION"
  measure sqlite3_mode_insert sh -c "sqlite3 '$DB' '.mode insert orders' 'select * from orders' > '$WORK/out-sqlite.sql'"
  measure python_csv /usr/bin/python3 "$PYWRITER" "$INPUT" "$WORK/out-python.sql"
  awk -v q="$T_quarlencmd" -v s="$T_sqlite3_mode_insert" -v p="$T_python_csv" \
    'BEGIN { printf "  quarlencmd speed / sqlite3: %.2f, / python csv: %.2f\n", s / q, p / q }'
done
[ "${KEEP:-0}" = 1 ] || rm -f "$WORK"/out-*.sql "$DB"
