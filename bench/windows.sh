#!/usr/bin/env bash
# Times the Windows program under wine against its floor, a plain copy
# through the C library (tarnwick_plain_copy.exe, built by the same compiler
# and started the same way), on generated waypoint files. The two run in
# turn, tool then copy, and the ratio is taken pair by pair, so that a drift
# of the machine's speed moves both. Prints per workload the median wall
# time of each, the median of the pair ratios and their spread, the largest
# peak memory of each as wine runs it (wine's own memory included), and for
# the device layouts whether every output was the edited file expected.
#
# usage: bench/windows.sh [-b BUILD_DIR] [-g GENERATOR] [-n SIZE_MB]
#                         [-r PAIRS] [-p CPUS] [WORKLOAD...]
#   BUILD_DIR  the Windows build with the benchmark programs (default
#              build/windows): cmake --workflow --preset windows
#   GENERATOR  a native tarnwick_make_workload (default
#              build/release/bench/tarnwick_make_workload)
#   SIZE_MB    the size of each file in MB of 10^6 bytes (default 50)
#   PAIRS      runs of each program (default 7)
#   CPUS       processors to run both programs and wine on (taskset -c), so
#              that the figures move less with other work on the machine
#   WORKLOAD   the workloads of bench/run.sh (default all)
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build/windows"
generator="$here/build/release/bench/tarnwick_make_workload"
size_mb=50
pairs=7
cpus=""
while getopts "b:g:n:r:p:" option; do
  case "$option" in
  b) build="$OPTARG" ;;
  g) generator="$OPTARG" ;;
  n) size_mb="$OPTARG" ;;
  r) pairs="$OPTARG" ;;
  p) cpus="$OPTARG" ;;
  *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
workloads=("$@")
if [[ ${#workloads[@]} -eq 0 ]]; then
  workloads=(realistic waypoints one-line unclosed many-on-line tracks
    self-closing unclosed-bare unclosed-ignored)
fi
pin=()
if [[ -n "$cpus" ]]; then
  pin=(taskset -c "$cpus")
fi
if [[ ! -x /usr/bin/time ]]; then
  echo "GNU time is needed at /usr/bin/time for the peak memory" >&2
  exit 1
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
"${pin[@]}" "$wine_run" --prepare

# The path of `$1` as the Windows program names it: drive Z: is the root.
windows_path() {
  printf 'Z:%s' "${1//\//\\}"
}

# Runs the command under wine and sets `us` to its wall time in
# microseconds and `kb` to its peak memory; stops the benchmark when it
# fails.
measure() {
  local start end
  start=$(date +%s%N)
  if ! "${pin[@]}" /usr/bin/time -f '%M' -o "$work/rss" "$wine_run" "$@" \
    </dev/null >"$work/console" 2>&1; then
    echo "$*: failed: $(head -c 300 "$work/console")" >&2
    exit 1
  fi
  end=$(date +%s%N)
  us=$(((end - start) / 1000))
  kb=$(tail -n 1 "$work/rss")
}

# The median of the numbers given.
median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

printf '%-16s %7s %9s %9s %10s %17s %10s %10s %s\n' workload MB tool_s \
  copy_s tool/copy "ratio min-max" tool_peak copy_peak output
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
  tool_kb=0 copy_kb=0
  verdict="not checked"
  [[ -e "$expected" ]] && verdict="as expected"
  for ((i = 0; i < pairs; ++i)); do
    rm -f "$work/out.gpx"
    measure "$work/tarnwick.exe" -i:"$win_in" -o:"$win_out" \
      -c:"$(windows_path "$work/table.csv")"
    tool_us=$us
    if ((kb > tool_kb)); then tool_kb=$kb; fi
    if [[ -e "$expected" ]] && ! cmp -s "$expected" "$work/out.gpx"; then
      verdict="WRONG OUTPUT"
    fi
    rm -f "$work/out.gpx"
    measure "$work/tarnwick_plain_copy.exe" "$win_in" "$win_out"
    if ((kb > copy_kb)); then copy_kb=$kb; fi
    tools+=("$tool_us")
    copies+=("$us")
    ratios+=("$(awk -v t="$tool_us" -v c="$us" 'BEGIN { print t / c }')")
  done
  rm -f "$input" "$expected" "$work/out.gpx"
  awk -v w="$workload" -v b="$bytes" -v t="$(median "${tools[@]}")" \
    -v c="$(median "${copies[@]}")" -v r="$(median "${ratios[@]}")" \
    -v lo="$(printf '%s\n' "${ratios[@]}" | sort -g | head -n 1)" \
    -v hi="$(printf '%s\n' "${ratios[@]}" | sort -g | tail -n 1)" \
    -v v="$verdict" -v tk="$tool_kb" -v ck="$copy_kb" 'BEGIN {
      printf "%-16s %7.1f %9.3f %9.3f %10.2f %8.2f-%-8.2f %7.1f MB %7.1f MB %s\n",
        w, b / 1e6, t / 1e6, c / 1e6, r, lo, hi, tk / 1024, ck / 1024, v }'
done
