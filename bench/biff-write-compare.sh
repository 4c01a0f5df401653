#!/usr/bin/env bash
# Whole-process comparison of writing an Excel 97-2003 workbook: one generated CSV of 50,000
# rows x 20 columns (1,000,000 values: integers, doubles and short texts, plus a header line)
# converted to .xls by quarlencmd (a session file), by a Python script over xlwt, by Gnumeric's
# `ssconvert` and by LibreOffice (`soffice --headless --convert-to xls`). GNU time gives the
# wall time and the peak memory (max RSS) of each whole process; each tool runs RUNS times in a
# row and the best run counts. Every written workbook is read back by xlrd and must hold the
# CSV's 50,001 x 20 values. Gnumeric and LibreOffice are skipped when they are not installed
# (scripts/install-deps --peers). Then quarlencmd and xlwt run in alternation, A B A B, PAIRS
# times (default 5): their medians and the median ratio, with the machine's load.
#
# Usage: bench/biff-write-compare.sh [RUNS] [PAIRS]      (defaults 3 and 5)
# Environment: BENCH_DIR (work folder, default /tmp/quarlen-bench-biff-write), BENCH_BUILD (build
# folder, default build-bench; configured as Release here), KEEP=1 keeps the work files.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
RUNS=${1:-3}
PAIRS=${2:-5}
WORK=${BENCH_DIR:-/tmp/quarlen-bench-biff-write}
BUILD=${BENCH_BUILD:-$ROOT/build-bench}
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$WORK"' EXIT
export HOME=$WORK/home  # LibreOffice's and Gnumeric's profiles stay in the work folder
mkdir -p "$HOME"

PEERS=()
for tool in ssconvert soffice; do
  if command -v "$tool" >/dev/null; then PEERS+=("$tool"); else echo "$tool is missing (scripts/install-deps --peers): skipped" >&2; fi
done
has_peer() { [[ " ${PEERS[*]-} " == *" $1 "* ]]; }
/usr/bin/python3 -c 'import xlwt, xlrd' || { echo "python3-xlwt or python3-xlrd is missing" >&2; exit 1; }

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARLEN_GUI=OFF \
    -DQUARLEN_SANITIZE=OFF >/dev/null
fi
ninja -C "$BUILD" -j "${JOBS:-3}" quarlencmd >/dev/null
QUARLENCMD=$BUILD/quarlencmd
source "$ROOT/bench/common.sh"

# ---- input -----------------------------------------------------------------------------
# Per row, five groups of four columns: an integer, a double with three decimals, a double of
# 15 significant digits (more would be kept as text by quarlencmd, so no digit is lost) and a
# short text.
INPUT=$WORK/cells.csv
/usr/bin/python3 - "$INPUT" <<'PY'
import random, sys
rnd = random.Random(32)
with open(sys.argv[1], "w", newline="") as f:
    f.write(",".join("c%d" % c for c in range(20)) + "\r\n")
    for r in range(50000):
        row = []
        for g in range(5):
            row += [str(r * 20 + g), "%.3f" % (rnd.random() * 10000), "%.15g" % rnd.random(), "item %d-%d" % (r % 977, g)]
        f.write(",".join(row) + "\r\n")
PY
echo "input: $(stat -c %s "$INPUT") bytes, $(wc -l <"$INPUT") lines"

cat >"$WORK/session.qsn" <<EOF
[Convert]
ConvertType=FileToFile
SourceType=Csv
SourceFile=$INPUT
SourceEncodingName=UTF-8
SourceDelimiter=,
SourceQuotedBy="
SourceHeader=1
DestType=Excel
DestFile=$WORK/quarlen.xls
SheetName=cells
SaveType=Replace
ReplaceExistFile=-1
EOF

cat >"$WORK/xlwt_convert.py" <<'PY'
# CSV to .xls with xlwt: numbers as numbers, everything else as text.
import csv, sys, xlwt
book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("cells")
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    for r, values in enumerate(csv.reader(f)):
        row = sheet.row(r)
        for c, v in enumerate(values):
            try:
                row.set_cell_number(c, float(v))
            except ValueError:
                row.set_cell_text(c, v)
        if r % 1000 == 999:
            sheet.flush_row_data()
book.save(sys.argv[2])
PY

# ---- runs ------------------------------------------------------------------------------
mkdir -p "$WORK/lo"
for _ in $(seq "$RUNS"); do
  rm -f "$WORK/quarlen.xls"*
  rm -f "$WORK/run.log"
  measure quarlencmd "$QUARLENCMD" "session=$WORK/session.qsn" "logfile=$WORK/run.log"
  grep -q "End Convert" "$WORK/run.log" || { echo "quarlencmd did not finish:"; cat "$WORK/run.log"; exit 1; }
  measure xlwt /usr/bin/python3 "$WORK/xlwt_convert.py" "$INPUT" "$WORK/xlwt.xls"
  if has_peer ssconvert; then
    measure ssconvert ssconvert --export-type=Gnumeric_Excel:excel_biff8 "$INPUT" "$WORK/gnumeric.xls"
  fi
  if has_peer soffice; then
    measure soffice soffice -env:UserInstallation="file://$WORK/lo-profile" --headless --convert-to xls \
      --outdir "$WORK/lo" "$INPUT"
  fi
done
WRITTEN=("$WORK/quarlen.xls" "$WORK/xlwt.xls")
has_peer ssconvert && WRITTEN+=("$WORK/gnumeric.xls")
has_peer soffice && WRITTEN+=("$WORK/lo/cells.xls")

# ---- check -----------------------------------------------------------------------------
/usr/bin/python3 - "$INPUT" "${WRITTEN[@]}" <<'PY'
import csv, sys, xlrd
rows = list(csv.reader(open(sys.argv[1], newline="", encoding="utf-8")))
for path in sys.argv[2:]:
    sheet = xlrd.open_workbook(path).sheet_by_index(0)
    bad, example = 0, ""
    for r, values in enumerate(rows):
        for c, v in enumerate(values):
            got = sheet.cell_value(r, c) if r < sheet.nrows and c < sheet.ncols else None
            try:
                number = float(v)
            except ValueError:
                number = None
            ok = got == number if number is not None else got == v
            if not ok and not bad:
                example = " (first: %r read back as %r)" % (v, got)
            bad += not ok
    name = path.rsplit("/", 1)[1]
    print("  %s: %d rows x %d columns, %d values differ%s" % (name, sheet.nrows, sheet.ncols, bad, example))
    # Only our own file must be exact; a peer's slips are reported (Gnumeric's CSV import
    # reads a few 15-digit decimals one unit in the last place off).
    if bad and name == "quarlen.xls":
        sys.exit(1)
PY

echo "best of $RUNS (s, peak MiB of that run):"
awk '{ if (!($1 in t) || $2 < t[$1]) { t[$1] = $2; m[$1] = $3 } }
     END { for (k in t) printf "  %-10s %7.2f s %8.1f MiB\n", k, t[k], m[k] / 1024 }' "$RESULTS"

# ---- quarlencmd and xlwt in alternation --------------------------------------------------
export WORK QUARLENCMD
export -f run_quarlen
echo "in alternation (xlwt first in each pair: the ratio is how many times quarlencmd is faster):"
measure_pairs xlwt-csv-xls "/usr/bin/python3 '$WORK/xlwt_convert.py' '$INPUT' '$WORK/xlwt.xls'" \
  quarlencmd-csv-xls "rm -f '$WORK/quarlen.xls'*; run_quarlen '$WORK/session.qsn'"
