#!/usr/bin/env bash
# Times the Windows program under wine against a plain copy through the C
# library (tarnwick_plain_copy.exe, built by the same compiler and started
# the same way), on generated waypoint files. The two run in turn, tool then
# copy, and the ratio is taken pair by pair, so that a drift of the machine's
# speed moves both. Prints per workload the median wall time of each, the
# median of the pair ratios and their spread, and for the device layouts
# whether every output was the edited file expected.
#
# usage: bench/windows.sh [-b BUILD_DIR] [-g GENERATOR] [-n SIZE_MB] [-r PAIRS]
#                         [WORKLOAD...]
#   BUILD_DIR  the Windows build with the benchmark programs (default
#              build/windows): cmake --workflow --preset windows
#   GENERATOR  a native tarnwick_make_workload (default
#              build/release/bench/tarnwick_make_workload)
#   SIZE_MB    the size of each file in MB of 10^6 bytes (default 50)
#   PAIRS      runs of each program (default 7)
#   WORKLOAD   the workloads of bench/run.sh (default realistic waypoints
#              one-line tracks)
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build/windows"
generator="$here/build/release/bench/tarnwick_make_workload"
size_mb=50
pairs=7
while getopts "b:g:n:r:" option; do
  case "$option" in
  b) build="$OPTARG" ;;
  g) generator="$OPTARG" ;;
  n) size_mb="$OPTARG" ;;
  r) pairs="$OPTARG" ;;
  *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
workloads=("$@")
if [[ ${#workloads[@]} -eq 0 ]]; then
  workloads=(realistic waypoints one-line tracks)
fi

tool="$build/tarnwick.exe"
copy="$build/bench/tarnwick_plain_copy.exe"
wine_run="$build/wine_run"
for program in "$tool" "$copy" "$wine_run" "$generator"; do
  if [[ ! -e "$program" ]]; then
    echo "no program at $program" >&2
    exit 1
  fi
done

work="$(mktemp -d)"
trap '"$wine_run" --stop; rm -rf "$work"' EXIT
# The run log lands beside the program, so the program runs from here.
cp "$tool" "$copy" "$work/"
"$generator" table "$work/table.csv"
"$wine_run" --prepare

# The path of `$1` as the Windows program names it: drive Z: is the root.
windows_path() {
  printf 'Z:%s' "${1//\//\\}"
}

# Runs the command under wine and sets `us` to its wall time in
# microseconds; stops the benchmark when it fails.
measure() {
  local start end
  start=$(date +%s%N)
  if ! "$wine_run" "$@" </dev/null >/dev/null 2>"$work/console"; then
    echo "$*: failed: $(head -c 300 "$work/console")" >&2
    exit 1
  fi
  end=$(date +%s%N)
  us=$(((end - start) / 1000))
}

# The median of the numbers given.
median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

printf '%-13s %7s %9s %9s %10s %17s %s\n' workload MB tool_s copy_s \
  tool/copy "ratio min-max" output
for workload in "${workloads[@]}"; do
  input="$work/in.gpx"
  expected="$work/expected.gpx"
  rm -f "$expected"
  case "$workload" in
  realistic | waypoints | one-line)
    "$generator" "$workload" "${size_mb}M" "$input" "$expected" ;;
  *) "$generator" "$workload" "${size_mb}M" "$input" ;;
  esac
  bytes=$(stat -c %s "$input")
  win_in=$(windows_path "$input")
  win_out=$(windows_path "$work/out.gpx")
  tools=() copies=() ratios=()
  verdict="not checked"
  [[ -e "$expected" ]] && verdict="as expected"
  for ((i = 0; i < pairs; ++i)); do
    rm -f "$work/out.gpx"
    measure "$work/tarnwick.exe" -i:"$win_in" -o:"$win_out" \
      -c:"$(windows_path "$work/table.csv")"
    tool_us=$us
    if [[ -e "$expected" ]] && ! cmp -s "$expected" "$work/out.gpx"; then
      verdict="WRONG OUTPUT"
    fi
    rm -f "$work/out.gpx"
    measure "$work/tarnwick_plain_copy.exe" "$win_in" "$win_out"
    tools+=("$tool_us")
    copies+=("$us")
    ratios+=("$(awk -v t="$tool_us" -v c="$us" 'BEGIN { print t / c }')")
  done
  rm -f "$input" "$expected" "$work/out.gpx"
  awk -v w="$workload" -v b="$bytes" -v t="$(median "${tools[@]}")" \
    -v c="$(median "${copies[@]}")" -v r="$(median "${ratios[@]}")" \
    -v lo="$(printf '%s\n' "${ratios[@]}" | sort -g | head -n 1)" \
    -v hi="$(printf '%s\n' "${ratios[@]}" | sort -g | tail -n 1)" \
    -v v="$verdict" 'BEGIN {
      printf "%-13s %7.1f %9.3f %9.3f %10.2f %8.2f-%-8.2f %s\n",
        w, b / 1e6, t / 1e6, c / 1e6, r, lo, hi, v }'
done
