#!/usr/bin/env bash
# Whole-process comparison on one generated N-Triples file: quarlencmd loads it into its triple
# table and writes the S-P-O view as CSV (a session file), while serdi and rapper (Debian
# packages serdi and raptor2-utils) parse the same file and write it again as N-Triples.
# Prints wall time and peak memory (max RSS) of each and their ratios, and checks that every
# tool wrote one record per triple.
#
# Usage: bench/rdf-compare.sh [SIZE_MIB]      (default 1024)
# Then quarlencmd and serdi run in turn, PAIRS times (default 5), and the median of the pairs'
# time ratios is the figure to quote.
# Environment: PAIRS, BENCH_DIR (work folder, default /tmp/quarlen-rdf-bench), BENCH_BUILD (build
# folder, default build-bench; configured as Release here), KEEP=1 keeps the outputs.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SIZE_MIB=${1:-1024}
WORK=${BENCH_DIR:-/tmp/quarlen-rdf-bench}
BUILD=${BENCH_BUILD:-$ROOT/build-bench}
for tool in serdi rapper; do
  command -v $tool >/dev/null || { echo "$tool is missing: run scripts/install-deps --bench" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is missing" >&2; exit 1; }

mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
INPUT=$WORK/triples-${SIZE_MIB}m.nt

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARLEN_GUI=OFF \
    -DQUARLEN_TESTS=OFF >/dev/null
fi
ninja -C "$BUILD" -j3 quarlencmd >/dev/null
QUARLENCMD=$BUILD/quarlencmd

# ---- input: a catalogue of products and people, eight statements per subject: IRIs, plain
# literals with escapes (quote, backslash, \n, \u00e9), language-tagged and typed literals and
# blank nodes. Statements come from a fixed pool with a running subject number, so generating
# 1 GiB takes under a minute.
if [ ! -f "$INPUT" ]; then
  echo "generating $INPUT ..."
  python3 - "$SIZE_MIB" "$INPUT" <<'PYEOF'
import random, sys
size = int(sys.argv[1]) * 1024 * 1024
rnd = random.Random(19)
ex = 'http://example.org/'
names = ['Harbor Supplies', 'Smith \\"Jr\\" Jones', 'Caf\\u00E9 Lumi\\u00E8re', 'North\\\\Yard', 'Line\\nBreak', 'Zhang Trading']
pool = []
for i in range(4096):
    pool.append((
        '> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <%sProduct> .\n'
        '%%(s)s <%sname> "%s" .\n'
        '%%(s)s <%slabel> "%s"@%s .\n'
        '%%(s)s <%sprice> "%d.%02d"^^<http://www.w3.org/2001/XMLSchema#decimal> .\n'
        '%%(s)s <%sstock> "%d"^^<http://www.w3.org/2001/XMLSchema#integer> .\n'
        '%%(s)s <%smaker> <%sorg/%d> .\n'
        '%%(s)s <%saddress> _:addr%%(n)d .\n'
        '_:addr%%(n)d <%scity> "%s" .\n') % (
            ex, ex, rnd.choice(names), ex, rnd.choice(['item', 'article', 'Ware']), rnd.choice(['en', 'fr', 'de-CH']),
            ex, rnd.randint(0, 9999), rnd.randint(0, 99), ex, rnd.randint(0, 500), ex, ex, rnd.randint(1, 999),
            ex, ex, rnd.choice(['Boston', 'Krak\\u00F3w', 'Lyon', 'Leeds'])))
with open(sys.argv[2], 'w', encoding='ascii', newline='\n') as out:
    written, row = 0, 0
    while written < size:
        chunk = []
        for _ in range(5000):
            row += 1
            s = '<%sproduct/%d' % (ex, row)
            chunk.append(s + pool[row % 4096] % {'s': s + '>', 'n': row})
        text = ''.join(chunk)
        out.write(text)
        written += len(text)
PYEOF
fi
TRIPLES=$(wc -l <"$INPUT")

printf '%s\r\n' "[Convert]" "ConvertType=FileToFile" "SourceType=Rdf" "DestType=Csv" \
  "SourceFile=$INPUT" "SourceUrl=" "RdfDataMode=S-P-O" "RdfClassType=" "DestFile=$WORK/out-quarlen.csv" \
  "Encoding=UTF-8" "DestDelimiter=," 'DestQuotedBy="' "DestHeader=1" "DestReplaceCRLF=0" "LogFile=" >"$WORK/rdf.qsn"

. "$ROOT/bench/common.sh"
echo "input: $INPUT ($(du -m "$INPUT" | cut -f1) MiB, $TRIPLES triples), $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
rm -f "$WORK/run.log"
measure quarlencmd "$QUARLENCMD" "session=$WORK/rdf.qsn" "logfile=$WORK/run.log"
grep -q "End Convert" "$WORK/run.log" || { echo "quarlencmd did not finish:"; cat "$WORK/run.log"; exit 1; }
measure serdi sh -c 'exec serdi -i ntriples -o ntriples "$0" >"$1"' "$INPUT" "$WORK/out-serdi.nt"
measure rapper sh -c 'exec rapper -q -i ntriples -o ntriples "$0" >"$1"' "$INPUT" "$WORK/out-rapper.nt"
echo "  load $(cut -d' ' -f1-3 /proc/loadavg) after the runs"

# serdi and rapper write one line per triple. quarlencmd's S-P-O view folds a blank node into
# the statement that refers to it (one row fewer per such statement), stores predicates by their
# local name (with "_" and the language tag of a tagged literal) and decodes the escapes: the
# first 80,000 triples are rebuilt that way here and compared row for row.
python3 - "$INPUT" "$WORK/out-quarlen.csv" "$WORK/out-serdi.nt" "$WORK/out-rapper.nt" <<'PYEOF' || exit 1
import codecs, csv, itertools, re, sys
term = re.compile(r'(<[^>]*>|_:\S+|"(?:[^"\\]|\\.)*"(?:@[\w-]+|\^\^<[^>]*>)?)')
triples, folded, expected, refs = 0, 0, [], {}
with open(sys.argv[1], encoding='ascii') as f:
    for line in f:
        triples += 1
        s, p, o = term.findall(line)[:3]
        if o.startswith('_:') and not s.startswith('_:'):
            folded += 1
        if triples > 80000:
            continue
        p = re.split('[/#]', p[1:-1])[-1]
        if o.startswith('"'):
            body, _, tail = o[1:].rpartition('"')
            o = codecs.decode(body, 'unicode_escape')
            if tail.startswith('@'):
                p += '_' + tail[1:]
        else:
            o = o.strip('<>')
        if o.startswith('_:') and not s.startswith('_:'):
            refs[o] = (s.strip('<>'), p)
            continue
        if s.startswith('_:') and s in refs:
            s, p = refs[s]
        expected.append([s.strip('<>'), p, o])
with open(sys.argv[2], newline='', encoding='utf-8') as f:
    rows = list(csv.reader(f))[1:]
if len(rows) != triples - folded:
    sys.exit('quarlencmd wrote %d rows for %d triples, %d of them folded' % (len(rows), triples, folded))
for n, (x, y) in enumerate(zip(rows, expected), 1):
    if x != y:
        sys.exit('row %d differs: quarlencmd %r, expected %r' % (n, x, y))
for name, path in (('serdi', sys.argv[3]), ('rapper', sys.argv[4])):
    with open(path, 'rb') as f:
        count = sum(1 for _ in f)
    if count != triples:
        sys.exit('%s wrote %d lines for %d triples' % (name, count, triples))
print('  outputs checked: %d triples, %d rows from quarlencmd (first %d compared)' % (triples, len(rows), len(expected)))
PYEOF

# The figure to quote: quarlencmd and serdi in turn, A B A B, the median of the pairs' ratios.
echo
measure_pairs quarlencmd "'$QUARLENCMD' 'session=$WORK/rdf.qsn' 'logfile=$WORK/run.log'" serdi "serdi -i ntriples -o ntriples '$INPUT' >'$WORK/out-serdi.nt'"

python3 - "$RESULTS" <<'PYEOF'
import sys
rows = dict((l.split()[0], (float(l.split()[1]), int(l.split()[2]))) for l in open(sys.argv[1]))
q = rows['quarlencmd']
print('%-12s %9s %10s %12s %12s' % ('tool', 'seconds', 'peak MiB', 'time / ours', 'memory / ours'))
for name, (s, k) in rows.items():
    print('%-12s %9.2f %10.1f %12.2f %12.2f' % (name, s, k / 1024, s / q[0], k / q[1]))
PYEOF
[ "${KEEP:-0}" = 1 ] || rm -f "$WORK"/out-quarlen.csv "$WORK"/out-serdi.nt "$WORK"/out-rapper.nt
