# Shared by the whole-process comparisons: timing with GNU time into $WORK/results.txt, and a
# quarlencmd run that must end its log with "End Convert". Needs WORK and QUARLENCMD set
# (build_quarlencmd sets QUARLENCMD from ROOT and BUILD).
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

build_quarlencmd() {  # configures BUILD as Release when it is new, builds quarlencmd there
  if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARLEN_GUI=OFF \
      -DQUARLEN_SANITIZE=OFF >/dev/null
  fi
  ninja -C "$BUILD" -j "${JOBS:-3}" quarlencmd >/dev/null
  QUARLENCMD=$BUILD/quarlencmd
}

# Runs two commands in turn, A B A B ..., PAIRS times (default 5, at least 5 for a figure),
# each timed by GNU time, and prints every pair, the median of each tool's wall time and peak
# memory, and the median of the pairs' time ratios A/B (pairing keeps the ratio fair when the
# shared machine's speed drifts), with the load average before and after. Appends
# "NAME_A-vs-NAME_B median-ratio" to RESULTS_PAIRS.
# Usage: measure_pairs NAME_A 'COMMAND A' NAME_B 'COMMAND B' (commands run by bash -c)
RESULTS_PAIRS=$WORK/pairs.txt
measure_pairs() {
  local name_a=$1 cmd_a=$2 name_b=$3 cmd_b=$4 pairs=${PAIRS:-5} i
  local times_a=() times_b=() mem_a=() mem_b=() ratios=()
  echo "  $name_a against $name_b, $pairs pairs, load before: $(cut -d' ' -f1-3 /proc/loadavg)"
  for ((i = 1; i <= pairs; i++)); do
    sync
    /usr/bin/time -f '%e %M' -o "$WORK/time-a.txt" bash -c "$cmd_a" >/dev/null 2>"$WORK/stderr.txt" || {
      echo "$name_a failed:"; cat "$WORK/stderr.txt"; exit 1; }
    sync
    /usr/bin/time -f '%e %M' -o "$WORK/time-b.txt" bash -c "$cmd_b" >/dev/null 2>"$WORK/stderr.txt" || {
      echo "$name_b failed:"; cat "$WORK/stderr.txt"; exit 1; }
    read -r ta ma <"$WORK/time-a.txt"
    read -r tb mb <"$WORK/time-b.txt"
    times_a+=("$ta"); times_b+=("$tb"); mem_a+=("$ma"); mem_b+=("$mb")
    ratios+=("$(python3 -c "print('%.3f' % ($ta / max($tb, 0.001)))")")
    echo "    pair $i: $name_a ${ta}s ${ma}KiB, $name_b ${tb}s ${mb}KiB, ratio ${ratios[-1]}"
  done
  python3 - "$name_a" "$name_b" "${times_a[*]}" "${times_b[*]}" "${mem_a[*]}" "${mem_b[*]}" "${ratios[*]}" <<'PYEOF' | tee -a "$RESULTS_PAIRS"
import statistics as s, sys
a, b = sys.argv[1], sys.argv[2]
ta, tb, ma, mb, r = (list(map(float, x.split())) for x in sys.argv[3:8])
print('%s-vs-%s: median %s %.2f s (%.1f MiB), median %s %.2f s (%.1f MiB), median ratio %.2f (min %.2f, max %.2f)'
      % (a, b, a, s.median(ta), s.median(ma) / 1024, b, s.median(tb), s.median(mb) / 1024, s.median(r), min(r), max(r)))
PYEOF
  echo "  load after: $(cut -d' ' -f1-3 /proc/loadavg); uptime: $(uptime)"
}
