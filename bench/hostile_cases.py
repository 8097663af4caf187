#!/usr/bin/env python3
"""Writes one hostile case for bench/hostile.sh: in.gpx, tarnwick.csv and
expect, the output's SHA-256 and size, the run log's SHA-256 and the console
text that the rules give for it.

    hostile_cases.py CASE SIZE FOLDER
"""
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
    behind "<wpt" makes it ordinary text, so "<wpt" has a blank there. The
    file begins with the gpx tag: a NUL and a "<" at its start would show a
    file saved as UTF-16, which the tool refuses."""
    files.csv = b"\0Fl\0ag\0,\0Me\0et\0\n"
    files.gpx.write(b"<gpx>\n")
    files.expect(b"<gpx>" + CRLF)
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
