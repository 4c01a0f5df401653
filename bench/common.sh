# Shared by the whole-process comparisons: timing with GNU time into $WORK/results.txt, and a
# quarlencmd run that must end its log with "End Convert". Needs WORK and QUARLENCMD set.
RESULTS=$WORK/results.txt
: >"$RESULTS"
measure() {  # NAME COMMAND...: appends "NAME seconds peak-KiB" to RESULTS
  local name=$1
  shift
  sync
  /usr/bin/time -f '%e %M' -o "$WORK/time.txt" "$@" >/dev/null 2>"$WORK/stderr.txt" || {
    echo "$name failed:"; cat "$WORK/stderr.txt"; exit 1; }
  echo "$name $(tail -n 1 "$WORK/time.txt")" >>"$RESULTS"
  echo "  $name: $(tail -n 1 "$WORK/time.txt") (s, KiB)"
}

run_quarlen() {  # session
  rm -f "$WORK/run.log"
  "$QUARLENCMD" "session=$1" "logfile=$WORK/run.log" || {
    echo "quarlencmd failed on $1; run log:" >&2; cat "$WORK/run.log" >&2; return 1; }
  grep -q "End Convert" "$WORK/run.log"
}

# NAME_A FUNC_A NAME_B FUNC_B PAIRS: runs the two functions in alternation, A B A B ..., PAIRS
# times (each function runs its command through `measure NAME_x ...`), then prints the median
# wall time and peak memory of each side and the median of the per-pair ratios B / A (how many
# times A is faster), with the machine's load at the end.
alternate() {
  local a=$1 fa=$2 b=$3 fb=$4 n=$5
  for _ in $(seq "$n"); do
    "$fa"
    "$fb"
  done
  /usr/bin/python3 - "$RESULTS" "$a" "$b" <<'PY'
import statistics, sys
rows = [line.rsplit(" ", 2) for line in open(sys.argv[1]) if line.strip()]
a = [(float(s), int(m)) for name, s, m in rows if name == sys.argv[2]]
b = [(float(s), int(m)) for name, s, m in rows if name == sys.argv[3]]
ratios = [y[0] / x[0] for x, y in zip(a, b) if x[0] > 0]
for name, runs in ((sys.argv[2], a), (sys.argv[3], b)):
    print("  %-28s median %.2f s (%s), peak %.0f MiB" % (
        name, statistics.median(r[0] for r in runs), " ".join("%.2f" % r[0] for r in runs),
        statistics.median(r[1] for r in runs) / 1024))
print("  %s / %s: median ratio %.2f over %d pairs (%.2f to %.2f)" % (
    sys.argv[3], sys.argv[2], statistics.median(ratios), len(ratios), min(ratios), max(ratios)))
PY
  echo "  load:$(uptime | sed 's/.*load average//')"
}
