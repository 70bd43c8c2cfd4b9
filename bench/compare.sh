#!/usr/bin/env bash
# Load + expand the same generated calendars through OrvCalendar, libical
# and python-icalendar, and print the time ratios.
#
# Occurrence columns: "orv" is OrvCalendar's whole occurrence list, "after"
# the part of it after the horizon (every rule now ends at the horizon, so
# it is 0; kept as a check). "check" is "same" when orv - after equals both
# libical's and python's counts. Times: the median of ORV_BENCH_RUNS runs
# (5) for OrvCalendar and libical, one run for python.
#
# Two calendars per size (ORV_BENCH_KINDS): "plain" (weekly and monthly
# series) and "rules" (a third of the series with BYMONTHDAY, BYSETPOS,
# BYMONTH or several BYDAY ordinals; orvgen's third argument).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh >/dev/null
BUILD=${ORV_BENCH_BUILD:-build-bench}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORV_BUILD_BENCH=ON -DORV_BUILD_GUI=OFF >/dev/null
ninja -C "$BUILD" -j"$(nproc)" orvgen libical_expand orv_expand >/dev/null
BIN=$BUILD/bin
DATA=$BUILD/bench-data
mkdir -p "$DATA"
field() { sed -n "s/.* $1 \([0-9.]*\).*/\1/p"; }
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END{print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
RUNS=${ORV_BENCH_RUNS:-5}
printf "%-6s %-8s %8s %6s %8s %8s %-6s %10s %10s %10s %11s %10s\n" kind events orv after libical python check \
  orv_s libical_s python_s libical/orv python/orv
for kind in ${ORV_BENCH_KINDS:-plain rules}; do
for n in ${ORV_BENCH_SIZES:-1000 10000 50000}; do
  if [ "$kind" = rules ]; then
    f=$DATA/rules-$n.ics
    [ -f "$f" ] || "$BIN/orvgen" "$n" "$f" rules
  else
    f=$DATA/cal-$n.ics
    [ -f "$f" ] || "$BIN/orvgen" "$n" "$f"
  fi
  # The two C++ harnesses run $RUNS times each, alternately, and their
  # median time counts: single runs on a shared machine scatter by a third.
  ts_orv=(); ts_lib=()
  for _ in $(seq "$RUNS"); do
    orv=$("$BIN/orv_expand" "$f"); ts_orv+=("$(echo "$orv" | field seconds)")
    lib=$("$BIN/libical_expand" "$f"); ts_lib+=("$(echo "$lib" | field seconds)")
  done
  py=$(/usr/bin/python3 bench/icalendar_expand.py "$f")
  to=$(median "${ts_orv[@]}"); tl=$(median "${ts_lib[@]}"); tp=$(echo "$py" | field seconds)
  oo=$(echo "$orv" | field occurrences); ob=$(echo "$orv" | field beyond_horizon)
  ol=$(echo "$lib" | field occurrences); op=$(echo "$py" | field occurrences)
  check="same"; { [ $((oo - ob)) = "$ol" ] && [ "$ol" = "$op" ]; } || check="DIFF"
  printf "%-6s %-8s %8s %6s %8s %8s %-6s %10s %10s %10s %11.2f %10.2f\n" "$kind" "$n" "$oo" "$ob" "$ol" "$op" "$check" \
    "$to" "$tl" "$tp" \
    "$(awk -v a="$tl" -v b="$to" 'BEGIN{print a/b}')" "$(awk -v a="$tp" -v b="$to" 'BEGIN{print a/b}')"
done
done
