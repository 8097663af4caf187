#!/usr/bin/env bash
# Times the tool reading large translation files, to show that reading takes
# time in proportion to the file's size. Prints one row per file: its size,
# the seconds of the run, the throughput and the peak memory.
#
# usage: bench/translation_file.sh [path of the tarnwick program]
# The default is build/release/tarnwick; build it with
#   cmake --preset release && cmake --build build/release
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
tool="${1:-$here/build/release/tarnwick}"
if [[ ! -x "$tool" ]]; then
  echo "no program at $tool" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The run log lands beside the program, so the program runs from here.
cp "$tool" "$work/tarnwick"
: >"$work/empty.gpx"

# One line of `count` bytes of `byte`.
repeat_byte() {
  head -c "$2" /dev/zero | tr '\0' "$1"
}

comment_lines() {
  awk -v n="$1" 'BEGIN { for (i = 0; i < n; ++i)
    print ";a comment line of the translation file" }'
}

# A full table of 1000 translations.
table_lines() {
  awk 'BEGIN { for (i = 0; i < 1000; ++i) print "Symbol " i ",Name " i }'
}

# Lines that give no entry, in turn: no separator, a comment, an empty line,
# a quote that never closes.
skipped_lines() {
  awk -v n="$1" 'BEGIN { split("Car|;comment||\"open,quote", kind, "|")
    for (i = 0; i < n; ++i) print kind[i % 4 + 1] }'
}

make_files() {
  local mb=$((1000 * 1000))
  { printf 'Big,'; repeat_byte a $((100 * mb)); echo; } >"$work/line_100mb.csv"
  { printf 'Big,'; repeat_byte a $((10 * mb)); echo; } >"$work/line_10mb.csv"
  # A quoted name of doubled quotes: each pair is one quote of the name.
  { printf 'Big,"'; repeat_byte '"' $((100 * mb)); echo '"'; } \
    >"$work/quotes_100mb.csv"
  { printf 'Big,"'; repeat_byte '"' $((10 * mb)); echo '"'; } \
    >"$work/quotes_10mb.csv"
  comment_lines 1000000 >"$work/comments_1m.csv"
  comment_lines 100000 >"$work/comments_100k.csv"
  { table_lines; skipped_lines 10000000; } >"$work/lines_10m.csv"
  { table_lines; skipped_lines 1000000; } >"$work/lines_1m.csv"
}

run_once() {
  local csv="$1" start end rss status
  start=$(date +%s.%N)
  set +e
  if [[ -x /usr/bin/time ]]; then
    /usr/bin/time -f '%M' -o "$work/rss" "$work/tarnwick" -i:"$work/empty.gpx" \
      -o:"$work/out.gpx" -c:"$csv" </dev/null 2>"$work/console"
  else
    "$work/tarnwick" -i:"$work/empty.gpx" -o:"$work/out.gpx" -c:"$csv" \
      </dev/null 2>"$work/console"
  fi
  status=$?
  set -e
  end=$(date +%s.%N)
  rss="$(cat "$work/rss" 2>/dev/null || echo '?')"
  if [[ $status -ne 0 ]]; then
    echo "$(basename "$csv"): exit status $status: $(head -c 200 "$work/console")" >&2
    exit 1
  fi
  awk -v name="$(basename "$csv")" -v bytes="$(stat -c %s "$csv")" \
    -v s="$start" -v e="$end" -v rss="$rss" 'BEGIN {
      t = e - s
      printf "%-18s %12d bytes %8.3f s %9.1f MB/s %9s KB peak\n",
             name, bytes, t, bytes / 1e6 / t, rss }'
}

make_files
for name in line_10mb line_100mb quotes_10mb quotes_100mb comments_100k \
  comments_1m lines_1m lines_10m; do
  run_once "$work/$name.csv"
done
