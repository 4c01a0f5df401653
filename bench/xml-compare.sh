#!/usr/bin/env bash
# Whole-process comparison on one generated XML file of flat records: quarlencmd converts it
# to CSV through a session file (value-node path <records>|<record>, attributes and child
# elements as columns), and xmlstarlet (`sel`, which also builds a DOM) writes the same values
# as text. Prints wall time and peak memory (max RSS) of each and their ratios, and checks
# that both outputs hold the same records, value for value.
#
# Usage: bench/xml-compare.sh [SIZE_MIB]      (default 256)
# Environment: BENCH_DIR (work folder, default /tmp/quarlen-xml-bench), BENCH_BUILD (build
# folder, default build-bench; configured as Release here), KEEP=1 keeps the outputs.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SIZE_MIB=${1:-256}
WORK=${BENCH_DIR:-/tmp/quarlen-xml-bench}
BUILD=${BENCH_BUILD:-$ROOT/build-bench}
command -v xmlstarlet >/dev/null || { echo "xmlstarlet is missing: run scripts/install-deps --bench" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is missing" >&2; exit 1; }

mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
INPUT=$WORK/records-${SIZE_MIB}m.xml

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARLEN_GUI=OFF \
    -DQUARLEN_SANITIZE=OFF >/dev/null
fi
ninja -C "$BUILD" -j3 quarlencmd >/dev/null
QUARLENCMD=$BUILD/quarlencmd

# ---- input: <records><record id=".." status=".."><name>..</name>...</record>...</records>
if [ ! -f "$INPUT" ]; then
  echo "generating $INPUT ..."
  python3 "$ROOT/bench/xml-records.py" "$SIZE_MIB" "$INPUT" attributes
fi

COLUMNS="name city order_date amount quantity code id status"
fields=""
for c in $COLUMNS; do fields="$fields${fields:+|}$c;;;"; done
printf '%s\r\n' "[Convert]" "ConvertType=FileToFile" "SourceType=Xml" "DestType=Csv" "SourceStoreType=" \
  "Columns=" "SelectedColumnNames=" "MapColumns=0" "SourceFile=$INPUT" "SourceUrl=" \
  "DataItem=<records>|<record>" "Sublevel=1" "RecordOn=" "DestFile=$WORK/out-quarlen.csv" "Encoding=UTF-8" \
  "DestDelimiter=," 'DestQuotedBy="' "DestQuotedNumber=0" "DestHeader=1" "DestTrailing=0" \
  "DestReplaceCRLF=0" "Fields=$fields" "LoadRowsType=" "LoadRows=0" "SkipRows=0" "ErrorsToAllow=0" \
  "LogFile=" >"$WORK/xml.qsn"

RESULTS=$WORK/xml-results.txt
: >"$RESULTS"
measure() {  # NAME COMMAND...: appends "NAME seconds peak-KiB"
  local name=$1
  shift
  sync
  /usr/bin/time -f '%e %M' -o "$WORK/time.txt" "$@" >/dev/null 2>"$WORK/stderr.txt" || {
    echo "$name failed:"; cat "$WORK/stderr.txt"; exit 1; }
  echo "$name $(tail -n 1 "$WORK/time.txt")" >>"$RESULTS"
  echo "  $name: $(tail -n 1 "$WORK/time.txt") (s, KiB)"
}

echo "input: $INPUT ($(du -m "$INPUT" | cut -f1) MiB), $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
rm -f "$WORK/run.log"
measure quarlencmd "$QUARLENCMD" "session=$WORK/xml.qsn" "logfile=$WORK/run.log"
grep -q "End Convert" "$WORK/run.log" || { echo "quarlencmd did not finish:"; cat "$WORK/run.log"; exit 1; }
# The same values, tab-separated (no value holds a tab), one record per line.
xpath=""
for c in $COLUMNS; do
  case $c in id|status) v="@$c" ;; *) v="$c" ;; esac
  xpath="$xpath${xpath:+,'	',}$v"
done
measure xmlstarlet sh -c 'exec xmlstarlet sel -T -t -m /records/record -v "concat($1)" -n "$0" >"$2"' \
  "$INPUT" "$xpath" "$WORK/out-xmlstarlet.tsv"

python3 - "$WORK/out-quarlen.csv" "$WORK/out-xmlstarlet.tsv" <<'PYEOF' || exit 1
import csv, itertools, sys
with open(sys.argv[1], newline='', encoding='utf-8') as a, open(sys.argv[2], encoding='utf-8') as b:
    ours = csv.reader(a)
    next(ours)  # header
    n = 0
    for n, (x, y) in enumerate(itertools.zip_longest(ours, (l.rstrip('\n').split('\t') for l in b)), 1):
        if x != y:
            sys.exit('record %d differs: quarlencmd %r, xmlstarlet %r' % (n, x, y))
    print('outputs agree: %d records' % n)
PYEOF

python3 - "$RESULTS" <<'PYEOF'
import sys
rows = dict((l.split()[0], (float(l.split()[1]), int(l.split()[2]))) for l in open(sys.argv[1]))
q, x = rows['quarlencmd'], rows['xmlstarlet']
print('%-12s %9s %10s' % ('tool', 'seconds', 'peak MiB'))
for name, (s, k) in rows.items():
    print('%-12s %9.2f %10.1f' % (name, s, k / 1024))
print('xmlstarlet time / quarlencmd time: %.2f; memory: %.2f' % (x[0] / q[0], x[1] / q[1]))
PYEOF
[ "${KEEP:-0}" = 1 ] || rm -f "$WORK"/out-quarlen.csv "$WORK"/out-xmlstarlet.tsv
