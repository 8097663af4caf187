#!/usr/bin/env bash
# Times the tool against its floors on generated waypoint files of two
# sizes, N and 4N, so that the growth with the input and the distance to a
# plain copy can be read off. Prints one row per workload and size: wall
# seconds (best of the repeats) of the tool, of "text", a copy through the
# tool's file layer alone as the tool copies text outside waypoints (the
# floor under the tool on the same reads and writes), and of `cat in > out`;
# the ratio tool/cat; the peak memory of the tool reading the file, and
# reading it through a pipe. Then the growth of the tool's wall and CPU time
# (user + system) from N to 4N, the CPU time being less disturbed by other
# work, with the verdict of the growth check: 4N may take at most 4.5 times
# as long as N, by wall or CPU time, since the tool is linear in its input.
# Last, an endless input without waypoints (-i:/dev/zero) written into a
# named pipe that the benchmark drains for a fixed time: the bytes it
# streamed and its memory after the first second and at the end, which stay
# flat.
#
# usage: bench/run.sh [-b BUILD_DIR] [-n SIZE_MB] [-r REPEATS] [-p CPUS]
#                     [-e SECONDS] [WORKLOAD...]
#   BUILD_DIR  a Release build with the tool and the programs of bench/
#              (default build/release):
#                cmake --preset release && cmake --build build/release
#   SIZE_MB    N in MB of 10^6 bytes (default 25, so 4N is 100)
#   REPEATS    runs of each program per file (default 3)
#   CPUS       processors to run every program on (taskset -c), so that the
#              figures move less with other work on the machine
#   SECONDS    how long the endless input streams (default 5; 0 leaves it
#              out)
#   WORKLOAD   realistic, waypoints, one-line, unclosed, many-on-line, tracks,
#              self-closing, unclosed-bare, unclosed-ignored (default all)
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build/release"
size_mb=25
repeats=3
cpus=""
endless_s=5
while getopts "b:n:r:p:e:" option; do
  case "$option" in
  b) build="$OPTARG" ;;
  n) size_mb="$OPTARG" ;;
  r) repeats="$OPTARG" ;;
  p) cpus="$OPTARG" ;;
  e) endless_s="$OPTARG" ;;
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
pin=()
if [[ -n "$cpus" ]]; then
  pin=(taskset -c "$cpus")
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
  "${pin[@]}" /usr/bin/time -f '%M %U %S' -o "$work/rss" "$@" </dev/null \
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

# Fails when the tool's output is not the file $1, where that exists.
check_output() {
  if [[ -e "$1" ]] && ! cmp -s "$1" "$work/out.gpx"; then
    echo "$input: the tool's output is not the edited file expected" >&2
    exit 1
  fi
}

# Runs cat, the text copy and the tool `repeats` times each on the file, in
# turn, and sets cat_us, text_us, tool_us, tool_cpu and tool_kb: the best
# times, the largest peak. When the file $2 exists, every output of the tool
# must equal it.
best_of() {
  local input="$1" expected="$2" i
  cat_us=0 text_us=0 tool_us=0 tool_cpu=0 tool_kb=0
  cat "$input" >"$work/out.gpx"
  for ((i = 0; i < repeats; ++i)); do
    rm -f "$work/out.gpx"
    measure sh -c 'exec cat "$1" >"$2"' cat "$input" "$work/out.gpx"
    if ((cat_us == 0 || us < cat_us)); then cat_us=$us; fi
    rm -f "$work/out.gpx"
    measure "$copy_text" "$input" "$work/out.gpx"
    if ((text_us == 0 || us < text_us)); then text_us=$us; fi
    rm -f "$work/out.gpx"
    measure "$work/tarnwick" -i:"$input" -o:"$work/out.gpx" \
      -c:"$work/table.csv"
    check_output "$expected"
    if ((tool_us == 0 || us < tool_us)); then tool_us=$us; fi
    if ((tool_cpu == 0 || cpu_ms < tool_cpu)); then tool_cpu=$cpu_ms; fi
    if ((kb > tool_kb)); then tool_kb=$kb; fi
  done
  rm -f "$work/out.gpx"
}

# Runs the tool once on the file read through a named pipe, which `cat`
# fills, and sets pipe_kb to its peak memory.
through_a_pipe() {
  local input="$1" expected="$2" feeder
  rm -f "$work/out.gpx" "$work/in.pipe"
  mkfifo "$work/in.pipe"
  cat "$input" >"$work/in.pipe" &
  feeder=$!
  measure "$work/tarnwick" -i:"$work/in.pipe" -o:"$work/out.gpx" \
    -c:"$work/table.csv"
  wait "$feeder"
  check_output "$expected"
  pipe_kb=$kb
  rm -f "$work/out.gpx" "$work/in.pipe"
}

printf '%-16s %7s %8s %9s %8s %8s %8s %10s %10s\n' workload MB tool_s \
  tool_MB/s text_s cat_s tool/cat file_peak pipe_peak
growth=()
for workload in "${workloads[@]}"; do
  times=()
  cpus_ms=()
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
    through_a_pipe "$input" "$expected"
    rm -f "$input" "$expected"
    times+=("$tool_us")
    cpus_ms+=("$tool_cpu")
    awk -v w="$workload" -v b="$bytes" -v t="$tool_us" -v tk="$tool_kb" \
      -v l="$text_us" -v c="$cat_us" -v pk="$pipe_kb" 'BEGIN {
        printf "%-16s %7.1f %8.3f %9.1f %8.3f %8.3f %8.2f %7.1f MB %7.1f MB\n",
          w, b / 1e6, t / 1e6, b / t, l / 1e6, c / 1e6, t / c, tk / 1024,
          pk / 1024 }'
  done
  growth+=("$(awk -v w="$workload" -v a="${times[0]}" -v b="${times[1]}" \
    -v c="${cpus_ms[0]}" -v d="${cpus_ms[1]}" 'BEGIN {
      wall = b / a; cpu = c > 0 ? d / c : 0
      printf "%-16s tool time 4N/N: wall %5.2f, cpu %5.2f  %s", w, wall, cpu,
        (wall <= 4.5 || (cpu > 0 && cpu <= 4.5) ? "ok" : "OVER 4.5") }')")
done
echo
printf '%s\n' "${growth[@]}"

if ((endless_s == 0)); then
  exit 0
fi
# The endless input: the tool reads /dev/zero and writes into a named pipe
# of the benchmark's own, which `wc` drains. It is never run without -o:,
# which would name its output /dev/zero_tnw. Its memory is read from the
# system while it runs; SIGTERM ends it.
mkfifo "$work/drain.pipe"
wc -c <"$work/drain.pipe" >"$work/drained" &
drainer=$!
"${pin[@]}" "$work/tarnwick" -i:/dev/zero -o:"$work/drain.pipe" \
  -c:"$work/table.csv" </dev/null >/dev/null 2>"$work/console" &
endless=$!
rss_kb() {
  awk '/^VmRSS:/ { print $2 }' "/proc/$endless/status"
}
sleep 1
first_kb=$(rss_kb)
sleep $((endless_s - 1))
last_kb=$(rss_kb)
kill -TERM "$endless"
wait "$endless" || true
wait "$drainer"
echo
awk -v s="$endless_s" -v b="$(cat "$work/drained")" -v f="$first_kb" \
  -v l="$last_kb" 'BEGIN {
    printf "endless input    %ds: %.0f MB streamed, %.0f MB/s; memory %.1f MB after 1 s, %.1f MB at the end  %s\n",
      s, b / 1e6, b / 1e6 / s, f / 1024, l / 1024,
      (l <= f + 1024 ? "flat" : "GROWING") }'
