#!/usr/bin/env bash
# What naming a log file costs a run: before its first line, a run with logfile= compares the
# log with every file its sessions name, learnt from the session files' keys and the source
# folders' listings, reading no source. Whole processes of quarlencmd with logfile= and without
# it run in turn, A B A B, PAIRS times (default 11), on three sessions: a 1,000,000-cell .xls
# (50,000 rows x 20 columns) into CSV, the same cells as .xlsx into CSV, and a folder of FILES
# small CSV files (default 5,000 of 20 rows) into one CSV. Each prints the medians, the median
# of the pairs' ratios (with logfile= / without) and the load average before and after.
# With BEFORE=<another quarlencmd> (a build of an earlier commit, Release), that program's own
# pairs follow, for a figure of what the check cost there.
#
# Usage: bench/logfile-check.sh [FILES]
# Environment: BENCH_BUILD (build folder, default build-bench; configured as Release here),
# PAIRS (default 11, at least 5 for a figure), BEFORE (optional), KEEP=1 keeps the work folder.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
FILES=${1:-5000}
BUILD=${BENCH_BUILD:-$ROOT/build-bench}
WORK=$(mktemp -d)
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$WORK"' EXIT
export HOME=$WORK XDG_CONFIG_HOME=$WORK/.config  # the run's own settings and lists
cd "$WORK"
# shellcheck source=bench/common.sh
. "$ROOT/bench/common.sh"
build_quarlencmd

session() {  # NAME KEYS...: a session file of the keys, one per argument
  { printf '[Convert]\r\nConvertType=FileToFile\r\n'; printf '%s\r\n' "${@:2}"; } >"$1"
}
excel_to_csv() {  # SESSION WORKBOOK
  session "$1" SourceType=Excel "SourceFile=$WORK/$2" Sheet=Data Header=1 DestType=Csv "DestFile=$WORK/$2.csv" \
    Encoding=UTF-8 DestDelimiter=, 'DestQuotedBy="' DestHeader=1
}

# ---- inputs: the workbooks, written by quarlencmd from one CSV; the folder of small files ----
/usr/bin/python3 - "$WORK/cells.csv" <<'PY'
import sys
with open(sys.argv[1], "w", newline="", encoding="utf-8") as f:
    f.write(",".join("c%d" % c for c in range(20)) + "\r\n")
    for r in range(50000):
        f.write(",".join(str(r * 20 + c) if c % 2 == 0 else "text %d-%d" % (r % 5000, c) for c in range(20)) + "\r\n")
PY
for book in cells.xls cells.xlsx; do
  session "to-$book.qsn" SourceType=Csv "SourceFile=$WORK/cells.csv" SourceEncodingName=UTF-8 SourceDelimiter=, \
    'SourceQuotedBy="' SourceHeader=1 DestType=Excel "DestFile=$WORK/$book" SheetName=Data RecordLimit=1048576 \
    SaveType=Replace ReplaceExistFile=-1
  run_quarlen "$WORK/to-$book.qsn"
  excel_to_csv "$book.qsn" "$book"
done
mkdir -p "$WORK/parts"
/usr/bin/python3 - "$WORK/parts" "$FILES" <<'PY'
import sys
folder, files = sys.argv[1], int(sys.argv[2])
for f in range(files):
    with open(f"{folder}/part{f:05d}.csv", "w", newline="") as out:
        out.write("id,name,city,amount\r\n")
        for r in range(20):
            out.write(f'{f * 20 + r},customer {r},"Town, {chr(65 + r % 7)}",{r * 3.25:.2f}\r\n')
PY
session folder.qsn SourceType=CsvSet "DataFolder=$WORK/parts" Filter=*.csv DestType=Csv \
  SourceEncodingName=UTF-8 SourceDelimiter=, 'SourceQuotedBy="' SourceHeader=1 "DestFile=$WORK/folder.csv" \
  Encoding=UTF-8 DestDelimiter=, 'DestQuotedBy="' DestHeader=1 ErrorsToAllow=0

# ---- check once: each session converts every row, with and without a log -----------------
for s in cells.xls cells.xlsx folder; do
  run_quarlen "$WORK/$s.qsn"
  "$QUARLENCMD" "session=$WORK/$s.qsn"
done
[ "$(wc -l <"$WORK/cells.xls.csv")" = 50001 ] && [ "$(wc -l <"$WORK/cells.xlsx.csv")" = 50001 ] &&
  [ "$(wc -l <"$WORK/folder.csv")" = $((FILES * 20 + 1)) ] || { echo "a conversion lost rows" >&2; exit 1; }

# ---- A B A B: with logfile= against without ----------------------------------------------
# Timed here to the microsecond (GNU time's hundredths of a second are too coarse for runs of a
# tenth of a second), with each process's own peak memory.
cat >"$WORK/pairs.py" <<'PY'
import os, statistics as st, subprocess, sys, time
name, program, session, log, pairs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
def run(args):
    start = time.perf_counter()
    child = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit("%s failed with status %d" % (" ".join(args), status >> 8))
    return elapsed, usage.ru_maxrss / 1024
load = lambda: " ".join(open("/proc/loadavg").read().split()[:3])
print("  %s: with logfile= against without, %d pairs, load before: %s" % (name, pairs, load()))
with_log, without, ratios = [], [], []
for i in range(pairs):
    if os.path.exists(log):
        os.remove(log)
    a = run([program, "session=" + session, "logfile=" + log])
    b = run([program, "session=" + session])
    with_log.append(a); without.append(b); ratios.append(a[0] / b[0])
    print("    pair %d: with %.3f s %.1f MiB, without %.3f s %.1f MiB, ratio %.3f" % (i + 1, *a, *b, ratios[-1]))
print("  load after: %s" % load())
print("%s: median with logfile= %.3f s (%.1f MiB), median without %.3f s (%.1f MiB), median ratio %.3f "
      "(min %.3f, max %.3f)" % (name, st.median(x[0] for x in with_log), st.median(x[1] for x in with_log),
                                st.median(x[0] for x in without), st.median(x[1] for x in without),
                                st.median(ratios), min(ratios), max(ratios)))
PY
pairs_of() {  # PROGRAM LABEL
  local program=$1 label=$2 s
  for s in cells.xls cells.xlsx folder; do
    /usr/bin/python3 "$WORK/pairs.py" "$label $s into CSV" "$program" "$WORK/$s.qsn" "$WORK/run.log" "${PAIRS:-11}" |
      tee -a "$WORK/medians.txt"
    grep -q "End Convert" "$WORK/run.log" || { echo "the run with logfile= did not end its log" >&2; exit 1; }
  done
}
echo "$(nproc) cores; uptime: $(uptime)"
pairs_of "$QUARLENCMD" now
if [ -n "${BEFORE:-}" ]; then pairs_of "$BEFORE" before; fi
echo "median ratios (with logfile= / without):"
grep 'median ratio' "$WORK/medians.txt"
