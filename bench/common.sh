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
