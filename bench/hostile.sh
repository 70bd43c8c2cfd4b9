#!/usr/bin/env bash
# Calendars of up to 1 MB with hostile time-zone parts (bench/hostile_zones.py):
# each is loaded from its file and its occurrences rebuilt by orv_expand;
# prints the time of that work, the wall time of the whole process and its
# peak resident memory. The aim: under 1 s and 200 MB each.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${ORV_BENCH_BUILD:-build-bench}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORV_BUILD_BENCH=ON -DORV_BUILD_GUI=OFF >/dev/null
ninja -C "$BUILD" -j2 orv_expand >/dev/null
DATA=$BUILD/bench-data/hostile
python3 bench/hostile_zones.py "$DATA" >/dev/null
printf "%-26s %9s %7s %9s %8s %8s\n" file bytes events work_s process_s peak_MB
for f in "$DATA"/*.ics; do
  out=$( { /usr/bin/time -f "TIME %e %M" "$BUILD/bin/orv_expand" --file "$f"; } 2>&1 )
  work=$(echo "$out" | sed -n 's/.* seconds \([0-9.]*\).*/\1/p')
  events=$(echo "$out" | sed -n 's/^events \([0-9]*\).*/\1/p')
  read -r wall kb < <(echo "$out" | sed -n 's/^TIME \([0-9.]*\) \([0-9]*\)/\1 \2/p')
  printf "%-26s %9s %7s %9.3f %8.2f %8.1f\n" "$(basename "$f" .ics)" "$(stat -c %s "$f")" "$events" "$work" "$wall" \
    "$(echo "$kb / 1024" | bc -l)"
done
