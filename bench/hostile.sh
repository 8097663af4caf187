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

cat >"$work/make_case.py" <<'PYTHON'
"""Writes one hostile case: in.gpx, tarnwick.csv and expect, the output's
SHA-256 and size, the run log's SHA-256 and the console text that the rules
give for it."""
import hashlib
import random
import sys

CRLF = b"\r\n"
MB = 1000 * 1000


class Files:
    def __init__(self, folder):
        self.folder = folder
        self.gpx = open(f"{folder}/in.gpx", "wb")
        self.csv = b""
        self.output = hashlib.sha256()
        self.output_size = 0
        self.status = 0
        self.console = ""
        self.listing = None  # the entries for the run log, if it is checked
        self.version = None

    def expect(self, data):
        self.output.update(data)
        self.output_size += len(data)

    def close(self):
        self.gpx.close()
        with open(f"{self.folder}/tarnwick.csv", "wb") as csv:
            csv.write(self.csv)
        lines = [f"status {self.status}",
                 f"output {self.output.hexdigest() if self.status == 0 else '-'}",
                 f"output_size {self.output_size}",
                 f"console {self.console.encode().hex() or '-'}"]
        if self.listing is not None:
            lines.append(f"log {self.run_log()}")
        with open(f"{self.folder}/expect", "w") as expect:
            expect.write("\n".join(lines) + "\n")

    def run_log(self):
        folder = self.folder
        text = (f"Parameter: Input:  {folder}/in.gpx\r\n"
                f"           Output: {folder}/out.gpx\r\n"
                f"           Conf:   {folder}/tarnwick.csv\r\n").encode()
        if self.version is not None:
            text += self.version
        text += b"Translation:\r\n"
        for index, (symbol, name) in enumerate(self.listing):
            text += str(index).encode() + b" : " + symbol + b" -> " + name + CRLF
        return hashlib.sha256(text).hexdigest()


def repeated(files, unit, count, expected_unit):
    """Writes `unit` `count` times, in blocks of about 1 MB."""
    per_block = max(1, MB // len(unit))
    left = count
    while left > 0:
        n = min(per_block, left)
        files.gpx.write(unit * n)
        files.expect(expected_unit * n)
        left -= n


def random_blocks(seed, size, forbidden):
    """Random bytes without 0x1A, without "<w" (so no "<wpt"), and without
    the bytes in `forbidden`."""
    rng = random.Random(seed)
    table = bytes.maketrans(b"\x1a" + forbidden, b"\x1b" * (1 + len(forbidden)))
    left = size
    while left > 0:
        block = rng.randbytes(min(MB, left)).translate(table)
        block = block.replace(b"<w", b"<W")
        if block.endswith(b"<"):
            block = block[:-1] + b">"
        left -= len(block)
        yield block


class LineEnds:
    """The copy of a text without waypoints: each line with CR LF."""

    def __init__(self, files):
        self.files = files
        self.carry = b""
        self.last = b""

    def add(self, block):
        self.files.gpx.write(block)
        if block:
            self.last = block[-1:]
        data = self.carry + block
        self.carry = b""
        # A CR at the end of a block may stand right before the next LF.
        if data.endswith(b"\r"):
            self.carry, data = b"\r", data[:-1]
        self.files.expect(data.replace(b"\r\n", b"\n").replace(b"\n", CRLF))

    def finish(self):
        self.files.expect(self.carry)
        if self.last and self.last != b"\n":
            self.files.expect(CRLF)


def garbage(files, size):
    """Random bytes: lines of any length with lone CRs and NULs, no waypoint.
    Copied line by line, every line end becoming CR LF."""
    copy = LineEnds(files)
    for block in random_blocks(1, size, b""):
        copy.add(block)
    copy.finish()


def short_lines(files, size):
    """Random short lines ending in CR LF, LF or CR CR LF, so that many a
    CR LF pair is split between two blocks that the reader reads."""
    rng = random.Random(4)
    ends = [b"\r\n", b"\n", b"\r\r\n"]
    copy = LineEnds(files)
    written = 0
    while written < size:
        text = rng.randbytes(MB).translate(
            bytes.maketrans(b"\r\n\x1a<", b"abcd"))
        lines = []
        at = 0
        while at < len(text):
            length = rng.randrange(31)
            lines.append(text[at:at + length] + ends[rng.randrange(3)])
            at += length
        block = b"".join(lines)[:size - written]
        copy.add(block)
        written += len(block)
    copy.finish()


def no_line_feed(files, size):
    """One line of `size` random bytes, no LF: the copy gains one CR LF."""
    for block in random_blocks(2, size, b"\n"):
        files.gpx.write(block)
        files.expect(block)
    files.expect(CRLF)


WAYPOINT = b"<wpt><name>n</name><sym>Flag</sym></wpt>"
EDITED = b"<wpt><name>Meeting point / n</name><sym>Flag</sym></wpt>"


def waypoints_on_one_line(files, count):
    """`count` waypoints on one line and nothing after it: the end of the
    input cuts them off one at a time, and every one is edited."""
    files.csv = b"Flag,Meeting point\n"
    repeated(files, WAYPOINT, count, EDITED)
    files.gpx.write(b"\n")
    files.expect(CRLF)


def waypoints_on_one_line_then_lines(files, count):
    """`count` waypoints on one line, then `count` short lines: each line
    read cuts off and edits one more waypoint, so every one is edited."""
    files.csv = b"Flag,Meeting point\n"
    repeated(files, WAYPOINT, count, EDITED)
    files.gpx.write(b"\n")
    files.expect(CRLF)
    repeated(files, b"x\n", count, b"x\r\n")


def huge_symbols(files, count):
    """`count` waypoints, each on its line, whose symbol is a million bytes
    and stands in the table."""
    symbol = bytes(random.Random(3).choice(b"ABCDEFGH") for _ in range(MB))
    files.csv = symbol + b",Big\n"
    unit = b"<wpt><name>n</name><sym>" + symbol + b"</sym></wpt>\n"
    edited = b"<wpt><name>Big / n</name><sym>" + symbol + b"</sym></wpt>" + CRLF
    repeated(files, unit, count, edited)


def spanning_symbols(files, count):
    """`count` waypoints whose symbol element spans a million bytes of short
    lines: the symbol text keeps its line ends, matches nothing and is added
    as a new name element."""
    body = b"abcdefghi\n" * (MB // 10)
    unit = b"<wpt><sym>" + body + b"</sym></wpt>\n"
    edited = (b"<wpt><sym>" + body.replace(b"\n", CRLF) + b"</sym>" + CRLF +
              b"<name>" + body.replace(b"\n", CRLF) + b"</name></wpt>" + CRLF)
    repeated(files, unit, count, edited)


def nul_bytes(files, count):
    """NUL bytes in every place of `count` waypoints and of the table. Each
    line begins with a NUL before "<wpt", so each waypoint is edited when
    the next line is read, the last one by the closing line. A NUL right
    behind "<wpt" makes it ordinary text, so "<wpt" has a blank there."""
    files.csv = b"\0Fl\0ag\0,\0Me\0et\0\n"
    unit = (b"\0<wpt \0>\0<name>\0n\0</name>\0<sym>\0Fl\0ag\0</sym>\0"
            b"</wpt>\0<wpt\0>\n")
    edited = (b"\0<wpt \0>\0<name>\0Me\0et\0 / \0n\0</name>\0<sym>\0Fl\0ag\0"
              b"</sym>\0</wpt>\0<wpt\0>" + CRLF)
    repeated(files, unit, count, edited)
    files.gpx.write(b"</gpx>\n")
    files.expect(b"</gpx>" + CRLF)


SKIPPED = [b";a comment line", b"Car", b"", b"\"open;quote", b"   ",
           b"\";Car;Parking"]


def long_translation_file(files, lines):
    """A translation file of `lines` lines: the version line, 1000
    translations spread over it, and lines that give no entry between them.
    The run log lists the 1000; the waypoint gets the last one's name."""
    step = max(1, (lines - 1) // 1000)
    parts = [b"#Version;2"]
    listing = []
    written = 1
    while written < lines:
        if len(listing) < 1000 and (written - 1) % step == 0:
            entry = (b"Sym " + str(len(listing)).encode(),
                     b"Name, " + str(len(listing)).encode())
            parts.append(b" \"" + entry[0] + b"\" ;" + entry[1])
            listing.append(entry)
        else:
            parts.append(SKIPPED[written % len(SKIPPED)])
        written += 1
    files.csv = b"\n".join(parts) + b"\n"
    files.listing = listing
    files.version = b"Version:2\r\nSeparator: ;\r\n"
    last = listing[-1]
    files.gpx.write(b"<wpt><sym>" + last[0] + b"</sym></wpt>\n")
    files.expect(b"<wpt><sym>" + last[0] + b"</sym>" + CRLF + b"<name>" +
                 last[1] + b"</name></wpt>" + CRLF)


def too_many_translations(files, lines):
    """A translation file of `lines` translations: the 1001st ends the run
    before the waypoint file is opened."""
    files.csv = b"".join(b"s%d,n%d\n" % (i, i) for i in range(lines))
    files.gpx.write(WAYPOINT + b"\n")
    files.status = 1
    files.console = ("the csv-file has more than 1000 translations  \n"
                     "Press Return to exit\n")


def gathering_waypoint(files, lines):
    """A waypoint whose "</wpt>" comes `lines` lines after its "<wpt": it is
    gathered whole, then edited once."""
    files.csv = b"Flag,Meeting point\n"
    files.gpx.write(b"<wpt><name>n</name>\n")
    files.expect(b"<wpt><name>Meeting point / n</name>" + CRLF)
    repeated(files, b"abcdefghi\n", lines, b"abcdefghi" + CRLF)
    files.gpx.write(b"<sym>Flag</sym></wpt>\n")
    files.expect(b"<sym>Flag</sym></wpt>" + CRLF)


def unclosed_waypoint(files, lines):
    """A waypoint that never closes, followed by `lines` lines: gathered to
    the end of the input and written unedited."""
    files.csv = b"Flag,Meeting point\n"
    files.gpx.write(b"<wpt><name>n</name><sym>Flag</sym>\n")
    files.expect(b"<wpt><name>n</name><sym>Flag</sym>" + CRLF)
    repeated(files, b"abcdefghi\n", lines, b"abcdefghi" + CRLF)


CASES = {
    "garbage": garbage,
    "short_lines": short_lines,
    "no_line_feed": no_line_feed,
    "wpt_one_line": waypoints_on_one_line,
    "wpt_one_line_then_lines": waypoints_on_one_line_then_lines,
    "sym_1mb": huge_symbols,
    "sym_1mb_spanning_lines": spanning_symbols,
    "nul_bytes": nul_bytes,
    "csv_lines": long_translation_file,
    "csv_too_many": too_many_translations,
    "gathering_lines": gathering_waypoint,
    "unclosed_lines": unclosed_waypoint,
}

if __name__ == "__main__":
    name, size, folder = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    files = Files(folder)
    CASES[name](files, size)
    files.close()
PYTHON

# Runs case $1 at size $2 and prints its row. Sets `seconds`; returns 1 when
# the run is not what the rules give.
run_case() {
  local name="$1" size="$2" dir="$work/case" status bytes rss verdict
  rm -f "$dir"/* "$work/tarnwick.log"
  python3 "$work/make_case.py" "$name" "$size" "$dir"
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
