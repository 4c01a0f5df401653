#!/usr/bin/env bash
# Whole-process comparison of quarlencmd's XML source with Python's streaming parser: one
# generated file of flat records (<record> holding 10 child elements, indented, some names
# with an entity or a character reference) converted to CSV by quarlencmd (value-node path
# <records>|<record>, Sublevel 1, through a session file) and by `xml.etree.ElementTree.iterparse`
# writing through the `csv` module (Debian's /usr/bin/python3, clearing each record as it
# goes). The two run in turn for PAIRS pairs (measure_pairs of common.sh): the median of the
# pairs' time ratios, Python's time over quarlencmd's, with the peak memory of each. The
# outputs are compared value for value first. Then quarlencmd alone converts a file of
# LARGE_MIB (peak memory must not grow with the file) and a record of 100,000 child elements
# (column building).
#
# Usage: bench/xml-iterparse.sh [SIZE_MIB [LARGE_MIB [PAIRS]]]    (default 128 1024 5)
# Environment: BENCH_DIR (work folder, default /tmp/quarlen-xml-iterparse), BENCH_BUILD (build
# folder, default build-bench; configured as Release here), KEEP=1 keeps the outputs.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SIZE_MIB=${1:-128}
LARGE_MIB=${2:-1024}
PAIRS=${3:-5}
WORK=${BENCH_DIR:-/tmp/quarlen-xml-iterparse}
BUILD=${BENCH_BUILD:-$ROOT/build-bench}
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is missing" >&2; exit 1; }

mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
source "$ROOT/bench/common.sh"
build_quarlencmd

generate() {  # SIZE_MIB FILE
  [ -f "$2" ] && return
  echo "generating $2 ..."
  python3 "$ROOT/bench/xml-records.py" "$1" "$2"
}

session() {  # SOURCE TARGET PATH SESSION
  printf '%s\r\n' "[Convert]" "ConvertType=FileToFile" "SourceType=Xml" "DestType=Csv" "SourceStoreType=" \
    "Columns=" "SelectedColumnNames=" "MapColumns=0" "SourceFile=$1" "SourceUrl=" "DataItem=$3" "Sublevel=1" \
    "RecordOn=" "DestFile=$2" "Encoding=UTF-8" "DestDelimiter=," 'DestQuotedBy="' "DestQuotedNumber=0" \
    "DestHeader=1" "DestTrailing=0" "DestReplaceCRLF=0" "Fields=" "LoadRowsType=" "LoadRows=0" "SkipRows=0" \
    "ErrorsToAllow=0" "LogFile=" >"$4"
}

INPUT=$WORK/records-${SIZE_MIB}m.xml
generate "$SIZE_MIB" "$INPUT"
session "$INPUT" "$WORK/out-quarlen.csv" "<records>|<record>" "$WORK/xml.qsn"
cat >"$WORK/iterparse.py" <<'PYEOF'
# python3 iterparse.py INPUT OUTPUT: each <record>'s children as one CSV row, names first.
import csv, sys, xml.etree.ElementTree as ET
with open(sys.argv[2], 'w', newline='', encoding='utf-8') as out:
    writer = csv.writer(out)
    header, root = None, None
    for event, element in ET.iterparse(sys.argv[1], events=('start', 'end')):
        if event == 'start':
            if root is None:
                root = element
            continue
        if element.tag == 'record':
            if header is None:
                header = [c.tag for c in element]
                writer.writerow(header)
            writer.writerow([c.text or '' for c in element])
            root.clear()
PYEOF

echo "input: $INPUT ($(du -m "$INPUT" | cut -f1) MiB), $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
run_quarlen "$WORK/xml.qsn"
python3 "$WORK/iterparse.py" "$INPUT" "$WORK/out-python.csv"
python3 - "$WORK/out-quarlen.csv" "$WORK/out-python.csv" <<'PYEOF' || exit 1
import csv, itertools, sys
with open(sys.argv[1], newline='', encoding='utf-8') as a, open(sys.argv[2], newline='', encoding='utf-8') as b:
    n = 0
    for n, (x, y) in enumerate(itertools.zip_longest(csv.reader(a), csv.reader(b)), 0):
        if x != y:
            sys.exit('row %d differs: quarlencmd %r, python %r' % (n, x, y))
    print('outputs agree: %d records' % n)
PYEOF

# Python first in each pair, so the median ratio reads as "Python takes N times as long".
PAIRS=$PAIRS measure_pairs python3 "python3 '$WORK/iterparse.py' '$INPUT' '$WORK/out-python.csv'" \
  quarlencmd "'$QUARLENCMD' 'session=$WORK/xml.qsn' 'logfile=$WORK/run.log'"

LARGE=$WORK/records-${LARGE_MIB}m.xml
generate "$LARGE_MIB" "$LARGE"
session "$LARGE" "$WORK/out-large.csv" "<records>|<record>" "$WORK/large.qsn"
echo "the ${LARGE_MIB} MiB file:"
measure quarlencmd-large "$QUARLENCMD" "session=$WORK/large.qsn" "logfile=$WORK/run.log"

WIDE=$WORK/wide-100000.xml
python3 -c "
import sys
sys.stdout.write('<r><x>' + ''.join('<c%d>%d</c%d>' % (i, i, i) for i in range(100000)) + '</x></r>\n')" >"$WIDE"
session "$WIDE" "$WORK/out-wide.csv" "<r>|<x>" "$WORK/wide.qsn"
echo "a record of 100,000 child elements:"
measure quarlencmd-wide "$QUARLENCMD" "session=$WORK/wide.qsn" "logfile=$WORK/run.log"

[ "${KEEP:-0}" = 1 ] || rm -f "$WORK"/out-*.csv
