#!/usr/bin/env bash
# Runs the tool on hostile input (binary garbage, a line without LF, a million
# "<wpt" on one line, huge "<sym>" elements, NUL bytes everywhere, a translation
# file of millions of lines, a waypoint that gathers millions of lines), each
# at two sizes N and 4N. Prints wall time, MB/s and peak memory per run, the
# time ratio of 4N to N (about 4 when the time is linear in the size), and
# whether the output, run log and console are what the rules give: the
# expectation is computed here from the way each input is built.
#
# usage: bench/hostile.sh [--full] [path of the tarnwick program]
#   --full  runs each case once at the size named for it (2 GiB without LF,
#           10 million translation file lines, ...) instead of N and 4N.
# The default program is build/release/tarnwick; build it with
#   cmake --preset release && cmake --build --preset release
# Each run may take HOSTILE_TIMEOUT seconds (default 600) before it counts as
# failed; HOSTILE_CASES="garbage nul_bytes" runs only the cases named. Temporary files go to a directory under TMPDIR that is removed.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
full=0
if [[ "${1:-}" == "--full" ]]; then
  full=1
  shift
fi
tool="${1:-$here/build/release/tarnwick}"
limit="${HOSTILE_TIMEOUT:-600}"
if [[ ! -x "$tool" ]]; then
  echo "no program at $tool" >&2
  exit 1
fi
if [[ ! -x /usr/bin/time ]]; then
  echo "/usr/bin/time is missing (apt-get install time)" >&2
  exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-hostile.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# The run log lands beside the program, so the program runs from here.
cp "$tool" "$work/tarnwick"
mkdir "$work/case"

# Runs case $1 at size $2 and prints its row. Sets `seconds`; returns 1 when
# the run is not what the rules give.
run_case() {
  local name="$1" size="$2" dir="$work/case" status bytes rss verdict
  rm -f "$dir"/* "$work/tarnwick.log"
  python3 "$here/bench/hostile_cases.py" "$name" "$size" "$dir"
  bytes=$(($(stat -c %s "$dir/in.gpx") + $(stat -c %s "$dir/tarnwick.csv")))
  local start end
  start=$(date +%s.%N)
  set +e
  timeout "$limit" /usr/bin/time -f '%M' -o "$dir/rss" "$work/tarnwick" \
    -i:"$dir/in.gpx" -o:"$dir/out.gpx" -c:"$dir/tarnwick.csv" \
    </dev/null 2>"$dir/console"
  status=$?
  set -e
  end=$(date +%s.%N)
  seconds=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }')
  rss=$(tail -n 1 "$dir/rss" 2>/dev/null || echo 0)
  verdict=$(check_case "$dir" "$status")
  awk -v name="$name" -v size="$size" -v bytes="$bytes" -v t="$seconds" \
    -v rss="$rss" -v verdict="$verdict" 'BEGIN {
      printf "%-24s %11.0f %12.0f B %9.3f s %9.1f MB/s %8.1f MB peak  %s\n",
             name, size, bytes, t, bytes / 1e6 / (t > 0 ? t : 1e-9),
             rss / 1024, verdict }'
  rm -f "$dir"/*
  [[ "$verdict" == ok ]]
}

# Prints "ok", or what differs from the expectation in $1/expect.
check_case() {
  local dir="$1" status="$2" key value
  local -A expect
  while read -r key value; do
    expect[$key]="$value"
  done <"$dir/expect"
  if [[ "$status" -eq 124 ]]; then
    echo "TIMED OUT after ${limit}s"
    return
  fi
  if [[ "$status" -ne "${expect[status]}" ]]; then
    echo "FAIL: exit status $status, not ${expect[status]}: $(head -c 200 "$dir/console")"
    return
  fi
  local console
  console=$(od -An -v -tx1 "$dir/console" | tr -d ' \n')
  if [[ "${console:--}" != "${expect[console]}" ]]; then
    echo "FAIL: console $(head -c 200 "$dir/console" | od -c | head -n 3)"
    return
  fi
  if [[ "${expect[output]}" == - ]]; then
    if [[ -e "$dir/out.gpx" ]]; then
      echo "FAIL: output file created"
      return
    fi
  elif [[ "$(stat -c %s "$dir/out.gpx" 2>/dev/null)" != "${expect[output_size]}" ]]; then
    echo "FAIL: output of $(stat -c %s "$dir/out.gpx" 2>/dev/null || echo no) bytes, not ${expect[output_size]}"
    return
  elif [[ "$(sha256sum <"$dir/out.gpx" | cut -c1-64)" != "${expect[output]}" ]]; then
    echo "FAIL: output bytes differ"
    return
  fi
  if [[ -n "${expect[log]:-}" &&
    "$(sha256sum <"$work/tarnwick.log" | cut -c1-64)" != "${expect[log]}" ]]; then
    echo "FAIL: run log differs"
    return
  fi
  echo ok
}

MB=$((1000 * 1000))
# name, N, and the size named for --full.
cases=(
  "garbage $((64 * MB)) $((1024 * MB))"
  "short_lines $((32 * MB)) $((512 * MB))"
  "no_line_feed $((64 * MB)) $((2 * 1024 * 1024 * 1024 + 3))"
  "wpt_one_line 250000 1000000"
  "wpt_one_line_then_lines 250000 1000000"
  "sym_1mb 64 1024"
  "sym_1mb_spanning_lines 16 256"
  "nul_bytes 1000000 16000000"
  "csv_lines 2500000 10000000"
  "csv_too_many 1000000 10000000"
  "gathering_lines 4000000 10000000"
  "unclosed_lines 2000000 10000000"
)

printf '%-24s %11s %14s %11s %14s %13s\n' case size "input bytes" time \
  throughput memory
failed=0
for entry in "${cases[@]}"; do
  read -r name n issue_size <<<"$entry"
  if [[ -n "${HOSTILE_CASES:-}" && " $HOSTILE_CASES " != *" $name "* ]]; then
    continue
  fi
  if [[ $full -eq 1 ]]; then
    run_case "$name" "$issue_size" || failed=1
    continue
  fi
  run_case "$name" "$n" || failed=1
  first="$seconds"
  run_case "$name" $((4 * n)) || failed=1
  awk -v name="$name" -v a="$first" -v b="$seconds" 'BEGIN {
    printf "%-24s time(4N) / time(N) = %.2f\n", name, (a > 0 ? b / a : 0) }'
done
if [[ $failed -ne 0 ]]; then
  echo "some runs did not give what the rules give" >&2
  exit 1
fi
