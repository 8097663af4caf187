#!/usr/bin/env bash
# Times the tool against `cat in > out` on generated waypoint files of two
# sizes, N and 4N, so that the growth with the input and the distance to a
# plain copy can be read off. Prints one row per workload and size: wall
# seconds (best of the repeats), MB/s, the ratio tool/cat and the peak memory
# of both; then the growth of the tool's wall and CPU time (user + system)
# from N to 4N, the CPU time being less disturbed by other work, with the
# verdict of the growth check: 4N may take at most 4.5 times as long as N,
# by wall or CPU time, since the tool is linear in its input. The column
# "text_s" is a copy through the tool's file layer alone, as the tool copies
# text outside waypoints: the floor under the tool on the same reads and writes.
#
# usage: bench/run.sh [-b BUILD_DIR] [-n SIZE_MB] [-r REPEATS] [WORKLOAD...]
#   BUILD_DIR  a Release build with the tool and the programs of bench/
#              (default build/release):
#                cmake --preset release && cmake --build build/release
#   SIZE_MB    N in MB of 10^6 bytes (default 25, so 4N is 100)
#   REPEATS    runs of each program per file (default 3)
#   WORKLOAD   realistic, waypoints, one-line, unclosed, many-on-line, tracks,
#              self-closing, unclosed-bare, unclosed-ignored (default all)
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build/release"
size_mb=25
repeats=3
while getopts "b:n:r:" option; do
  case "$option" in
  b) build="$OPTARG" ;;
  n) size_mb="$OPTARG" ;;
  r) repeats="$OPTARG" ;;
  *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
workloads=("$@")
if [[ ${#workloads[@]} -eq 0 ]]; then
  workloads=(realistic waypoints one-line unclosed many-on-line tracks
    self-closing unclosed-bare unclosed-ignored)
fi

tool="$build/tarnwick"
generator="$build/bench/tarnwick_make_workload"
copy_text="$build/bench/tarnwick_copy_text"
for program in "$tool" "$generator" "$copy_text"; do
  if [[ ! -x "$program" ]]; then
    echo "no program at $program" >&2
    exit 1
  fi
done
if [[ ! -x /usr/bin/time ]]; then
  echo "GNU time is needed at /usr/bin/time for the peak memory" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The run log lands beside the program, so the program runs from here.
cp "$tool" "$work/tarnwick"
"$generator" table "$work/table.csv"

# Runs the command and sets `us` to its wall time in microseconds, `cpu_ms`
# to its user and system time in milliseconds and `kb` to its peak memory;
# stops the benchmark when the command fails.
measure() {
  local start end status
  start=$(date +%s%N)
  set +e
  /usr/bin/time -f '%M %U %S' -o "$work/rss" "$@" </dev/null \
    2>"$work/console"
  status=$?
  set -e
  end=$(date +%s%N)
  if [[ $status -ne 0 ]]; then
    echo "$*: exit status $status: $(head -c 300 "$work/console")" >&2
    exit 1
  fi
  us=$(((end - start) / 1000))
  read -r kb cpu_ms < <(tail -n 1 "$work/rss" |
    awk '{ printf "%d %d\n", $1, ($2 + $3) * 1000 }')
}

# Runs cat, the line copy and the tool `repeats` times each on the file, in
# turn, and sets cat_us, cat_kb, text_us, tool_us, tool_cpu and tool_kb:
# the best times, the largest peak. When the file $2 exists, every output of
# the tool must equal it.
best_of() {
  local input="$1" expected="$2" i
  cat_us=0 cat_kb=0 text_us=0 tool_us=0 tool_cpu=0 tool_kb=0
  cat "$input" >/dev/null
  for ((i = 0; i < repeats; ++i)); do
    rm -f "$work/out.gpx"
    measure sh -c 'exec cat "$1" >"$2"' cat "$input" "$work/out.gpx"
    if ((cat_us == 0 || us < cat_us)); then cat_us=$us; fi
    if ((kb > cat_kb)); then cat_kb=$kb; fi
    rm -f "$work/out.gpx"
    measure "$copy_text" "$input" "$work/out.gpx"
    if ((text_us == 0 || us < text_us)); then text_us=$us; fi
    rm -f "$work/out.gpx"
    measure "$work/tarnwick" -i:"$input" -o:"$work/out.gpx" \
      -c:"$work/table.csv"
    if [[ -e "$expected" ]] && ! cmp -s "$expected" "$work/out.gpx"; then
      echo "$input: the tool's output is not the edited file expected" >&2
      exit 1
    fi
    if ((tool_us == 0 || us < tool_us)); then tool_us=$us; fi
    if ((tool_cpu == 0 || cpu_ms < tool_cpu)); then tool_cpu=$cpu_ms; fi
    if ((kb > tool_kb)); then tool_kb=$kb; fi
  done
  rm -f "$work/out.gpx"
}

printf '%-16s %7s %8s %9s %8s %8s %9s %8s %10s %9s\n' workload MB tool_s \
  tool_MB/s text_s cat_s cat_MB/s tool/cat tool_peak cat_peak
growth=()
for workload in "${workloads[@]}"; do
  times=()
  cpus=()
  for mb in "$size_mb" $((size_mb * 4)); do
    input="$work/$workload.gpx"
    expected="$work/$workload.expected"
    # The device layouts come with the file the tool should make of them.
    case "$workload" in
    realistic | waypoints | one-line)
      "$generator" "$workload" "${mb}M" "$input" "$expected" ;;
    *) "$generator" "$workload" "${mb}M" "$input" ;;
    esac
    bytes=$(stat -c %s "$input")
    best_of "$input" "$expected"
    rm -f "$input" "$expected"
    times+=("$tool_us")
    cpus+=("$tool_cpu")
    awk -v w="$workload" -v b="$bytes" -v t="$tool_us" -v tk="$tool_kb" \
      -v l="$text_us" -v c="$cat_us" -v ck="$cat_kb" 'BEGIN {
        printf "%-16s %7.1f %8.3f %9.1f %8.3f %8.3f %9.1f %8.2f %7.1f MB %6.1f MB\n",
          w, b / 1e6, t / 1e6, b / t, l / 1e6, c / 1e6, b / c, t / c,
          tk / 1024, ck / 1024 }'
  done
  growth+=("$(awk -v w="$workload" -v a="${times[0]}" -v b="${times[1]}" \
    -v c="${cpus[0]}" -v d="${cpus[1]}" 'BEGIN {
      wall = b / a; cpu = c > 0 ? d / c : 0
      printf "%-16s tool time 4N/N: wall %5.2f, cpu %5.2f  %s", w, wall, cpu,
        (wall <= 4.5 || (cpu > 0 && cpu <= 4.5) ? "ok" : "OVER 4.5") }')")
done
echo
printf '%s\n' "${growth[@]}"
