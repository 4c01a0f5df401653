#!/usr/bin/env bash
# Whole JSON documents to CSV: the peak memory (max RSS) of quarlencmd against the file's size
# for four shapes of document, and the time of a document and of JSON Lines against another
# quarlencmd (an earlier build, to show that a change costs no speed), A B A B.
#
# Usage: bench/json-document.sh [SIZE_MIB] [PAIR_MIB]      (defaults 200 and 128)
# Environment: BASE_QUARLENCMD (the other quarlencmd; without it only the memory table is
# made), PAIRS (default 5), BENCH_DIR (default /tmp/quarlen-json-document), BENCH_BUILD (build
# folder, default build-bench, configured as Release here). The generated files are never
# committed.
#
# Shapes, each one array of objects written by Python's json:
#   records  ten members of an order export (numbers, short and longer texts, a date, a
#            boolean, a null), one object per line, no blanks
#   pretty   the same objects indented by two blanks, one member per line
#   short    ten members "f0" to "f9" holding numbers below 100
#   long     an id and a text of 500 to 3000 characters
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SIZE_MIB=${1:-200}
PAIR_MIB=${2:-128}
WORK=${BENCH_DIR:-/tmp/quarlen-json-document}
BUILD=${BENCH_BUILD:-$ROOT/build-bench}
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARLEN_GUI=OFF \
    -DQUARLEN_TESTS=OFF -DQUARLEN_SANITIZE=OFF >/dev/null
fi
ninja -C "$BUILD" -j3 quarlencmd >/dev/null
QUARLENCMD=$BUILD/quarlencmd
export QUARLENCMD

make_input() {  # shape, size in MiB, file, layout (document or lines)
  python3 - "$@" <<'EOF'
import json, random, sys
shape, size, path, layout = sys.argv[1], int(sys.argv[2]) * 1024 * 1024, sys.argv[3], sys.argv[4]
rnd = random.Random(7)
names = ['Harbor Supplies', 'Smith, Jones and Partners', 'The "Corner" Store', 'Müller Bau', 'Vega Studios']
def record(row):
    if shape == 'short':
        return {'f%d' % i: rnd.randint(0, 99) for i in range(10)}
    if shape == 'long':
        return {'id': row, 'text': 'x' * rnd.randint(500, 3000)}
    return {'id': row, 'customer': rnd.choice(names), 'city': rnd.choice(['Boston', 'Kraków', '']),
            'order_date': '2024-%02d-%02d' % (rnd.randint(1, 12), rnd.randint(1, 28)),
            'amount': round(rnd.uniform(0, 9999), 2), 'quantity': rnd.randint(1, 500),
            'paid': rnd.random() < 0.5, 'code': 'C%06d' % rnd.randint(0, 999999),
            'note': rnd.choice(['', 'Urgent', 'Invoice to "Accounts Payable"']), 'discount': None}
def text(row):
    if shape == 'pretty':
        return '  ' + json.dumps(record(row), ensure_ascii=False, indent=2).replace('\n', '\n  ')
    return json.dumps(record(row), ensure_ascii=False, separators=(',', ':'))
with open(path, 'w', encoding='utf-8', newline='') as out:
    written, row = 0, 0
    if layout == 'document':
        out.write('[\n')
    while written < size:
        chunk = []
        for _ in range(5000):
            row += 1
            if layout == 'document':
                chunk.append(('' if row == 1 else ',\n') + text(row))
            else:
                chunk.append(text(row) + '\n')
        part = ''.join(chunk)
        out.write(part)
        written += len(part.encode('utf-8'))
    if layout == 'document':
        out.write('\n]\n')
EOF
}

write_session() {  # session file, source, target
  printf '%s\r\n' "[Convert]" "ConvertType=FileToFile" "SourceType=Json" "DestType=Csv" \
    "SourceFile=$2" "SourceEncodingName=UTF-8" "Sublevel=1" "ArrayDataMode=Use First Item" \
    "ArrayObjectValueMode=[ARRAY]/{OBJECT}" "DestFile=$3" "Encoding=UTF-8" "DestDelimiter=," \
    'DestQuotedBy="' "DestQuotedNumber=0" "DestHeader=1" "Fields=" "ErrorsToAllow=0" >"$1"
}

. "$ROOT/bench/common.sh"
export -f run_quarlen
export WORK

echo "machine: $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
write_session "$WORK/tiny.qsn" "$WORK/tiny.json" "$WORK/out-tiny.csv"
echo '[{"id":1}]' >"$WORK/tiny.json"
measure tiny bash -c "run_quarlen '$WORK/tiny.qsn'"
read -r _ _ base_kib < <(grep '^tiny ' "$RESULTS")
echo
echo "Peak memory of a whole document to CSV, $SIZE_MIB MiB (above the $((base_kib / 1024)) MiB of a tiny document):"
for shape in records pretty short long; do
  input=$WORK/$shape-${SIZE_MIB}m.json
  [ -f "$input" ] || make_input "$shape" "$SIZE_MIB" "$input" document
  write_session "$WORK/$shape.qsn" "$input" "$WORK/out-$shape.csv"
  measure "$shape" bash -c "run_quarlen '$WORK/$shape.qsn'"
  read -r _ secs kib < <(grep "^$shape " "$RESULTS")
  size=$(stat -c %s "$input")
  python3 -c "print('  %-8s %7.1f MiB file, %7.1f MiB peak, %.2f s, peak above the tiny run / size = %.2f'
               % ('$shape', $size / 2**20, $kib / 1024, $secs, ($kib - $base_kib) * 1024 / $size))"
done
rm -f "$WORK"/out-*

[ -n "${BASE_QUARLENCMD:-}" ] || exit 0
echo
echo "Time against $BASE_QUARLENCMD, $PAIR_MIB MiB:"
doc=$WORK/records-${PAIR_MIB}m.json
lines=$WORK/lines-${PAIR_MIB}m.json
[ -f "$doc" ] || make_input records "$PAIR_MIB" "$doc" document
[ -f "$lines" ] || make_input records "$PAIR_MIB" "$lines" lines
write_session "$WORK/doc.qsn" "$doc" "$WORK/out-doc.csv"
write_session "$WORK/lines.qsn" "$lines" "$WORK/out-lines.csv"
run() {  # quarlencmd, session
  QUARLENCMD=$1 run_quarlen "$2"
}
export -f run
for session in lines doc; do
  measure_pairs "this-$session" "run '$QUARLENCMD' '$WORK/$session.qsn'" \
    "base-$session" "run '$BASE_QUARLENCMD' '$WORK/$session.qsn'"
done
rm -f "$WORK"/out-*
