#!/usr/bin/env bash
# Runs every fuzz target: first once over its regression cases and seeds, then
# for a bounded time from its seeds, all targets at once. Fails on any finding.
#
#   fuzz/run.sh [SECONDS] [BUILD_DIR]
#
# SECONDS is the fuzzing time of each target (default 60). BUILD_DIR holds the
# fuzz build (default build/fuzz, made by `cmake --workflow --preset fuzz`).
# The GPX corpus is the folder named by the environment variable
# TARNWICK_CORPUS_DIR, or else by the build's TARNWICK_CORPUS_DIR; a build
# configured with TARNWICK_REQUIRE_CORPUS fails without it.
# Findings are kept in BUILD_DIR/fuzz-findings/; rerun one with
#   BUILD_DIR/fuzz/fuzz_TARGET FILE
set -euo pipefail

fuzz_dir="$(cd "$(dirname "$0")" && pwd)"
seconds="${1:-60}"
build_dir="${2:-$fuzz_dir/../build/fuzz}"
if [ ! -d "$build_dir" ]; then
  echo "no fuzz build at $build_dir: make it with" \
    "'cmake --workflow --preset fuzz'" >&2
  exit 2
fi
build_dir="$(cd "$build_dir" && pwd)"
targets=(command_line run_tool translation_file waypoint_rewriter)
# The longest input each target makes up while fuzzing.
declare -A max_len=([command_line]=4096 [run_tool]=16384
  [translation_file]=16384 [waypoint_rewriter]=8192)

if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: fuzz/run.sh [SECONDS] [BUILD_DIR]" >&2
  exit 2
fi
for target in "${targets[@]}"; do
  if [ ! -x "$build_dir/fuzz/fuzz_$target" ]; then
    echo "missing $build_dir/fuzz/fuzz_$target: build it with" \
      "'cmake --workflow --preset fuzz'" >&2
    exit 2
  fi
done

# The value of a variable in the build's cache, empty when it has none.
cache_value() {
  sed -n "s/^$1:[A-Z]*=//p" "$build_dir/CMakeCache.txt"
}
# Real GPX files: each is replayed whole through the rewriter target, and its
# first bytes seed the fuzzing. They are read in place, never copied into the
# project.
gpx_corpus="${TARNWICK_CORPUS_DIR:-$(cache_value TARNWICK_CORPUS_DIR)}/gpx"
if [ ! -d "$gpx_corpus" ]; then
  case "$(cache_value TARNWICK_REQUIRE_CORPUS | tr '[:lower:]' '[:upper:]')" in
  ON | TRUE | YES | Y | 1)
    echo "no GPX corpus in $gpx_corpus, which the build requires" \
      "(TARNWICK_REQUIRE_CORPUS)" >&2
    exit 2
    ;;
  esac
  echo "no GPX corpus in $gpx_corpus: the rewriter target goes without real" \
    "files"
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-fuzz.XXXXXX")"
trap 'rm -rf "$work"' EXIT
findings="$build_dir/fuzz-findings"
mkdir -p "$findings"
# The whole-run target makes its files in a directory of its own under TMPDIR.
export TMPDIR="$work"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

failed=0

# Every regression case and seed runs once; none may report anything.
for target in "${targets[@]}"; do
  cases=()
  for folder in "$fuzz_dir/regressions/$target" "$fuzz_dir/seeds/$target"; do
    if [ -d "$folder" ]; then
      cases+=("$folder"/*)
    fi
  done
  if [ "$target" = waypoint_rewriter ] && [ -d "$gpx_corpus" ]; then
    cases+=("$gpx_corpus"/*)
  fi
  log="$work/replay_$target.log"
  if "$build_dir/fuzz/fuzz_$target" "${cases[@]}" >"$log" 2>&1; then
    echo "replay $target: ${#cases[@]} cases passed"
  else
    echo "replay $target: FAILED"
    tail -n 40 "$log"
    failed=1
  fi
done

# Fuzzing, all targets at once, each from a copy of its seeds.
pids=()
for target in "${targets[@]}"; do
  corpus="$work/corpus_$target"
  mkdir -p "$corpus" "$findings/$target"
  cp "$fuzz_dir/seeds/$target"/* "$corpus/"
  extra=()
  if [ "$target" = waypoint_rewriter ] && [ -d "$gpx_corpus" ]; then
    extra+=("$gpx_corpus")
  fi
  "$build_dir/fuzz/fuzz_$target" "$corpus" "${extra[@]}" \
    -dict="$fuzz_dir/$target.dict" -max_len="${max_len[$target]}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 \
    -artifact_prefix="$findings/$target/" \
    >"$work/fuzz_$target.log" 2>&1 &
  pids+=($!)
done
for i in "${!targets[@]}"; do
  target="${targets[$i]}"
  log="$work/fuzz_$target.log"
  if wait "${pids[$i]}"; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
    rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")"
    coverage="$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)"
    echo "fuzz $target: ${seconds}s, $runs runs, $rate/s, $coverage, no finding"
  else
    echo "fuzz $target: FINDING (kept in $findings/$target/)"
    grep -A 30 -E '^(FINDING|==[0-9]+==ERROR)|runtime error' "$log" | head -n 60
    failed=1
  fi
done

if [ "$failed" -ne 0 ]; then
  echo "fuzzing found faults"
  exit 1
fi
echo "fuzzing: every target ran ${seconds}s without a finding"
