"""End-to-end cases of an input that another program changes while the run
reads it: grown, cut short by a few bytes, cut short by whole pages where
the run reads it mapped. The output is a named pipe that the case holds
full until it has changed the input, so that the run is certainly in the
middle of it."""

import fcntl
import os
import select
import struct
import subprocess
import termios
import time

from harness import CaseFailure, collector
from running import Running
from sandbox import CONF, FIFO, LOG, Sandbox, expect_run, expect_tree, fail_if
from texts import (PROMPT, VERSION_CSV, VERSION_LISTING, WAYPOINT, report,
                   run_log)
from tool_constants import MAP_FROM, READ_CHUNK

CASES = []
case = collector(CASES)

EDITED = (b"<wpt lat='1' lon='2'><name>Meeting point / A</name>"
          b"<sym>Flag</sym></wpt>\r\n")
# Where the input is cut by whole pages: a multiple of the tool's read
# chunks, far beyond what the pipe and the tool's buffers hold together.
PAGES_KEPT = 8 * READ_CHUNK
# An input twice as long, so that its end is unread while the pipe is full.
WAYPOINTS = 2 * PAGES_KEPT // len(WAYPOINT)
START = b"<gpx>\n" + WAYPOINT * WAYPOINTS

# An input whose first waypoint is long enough that the run reads it where
# the system maps the file, and its edit. Its end lies a few pages before the
# end of a read chunk: while the run writes it into the full pipe, the
# mapping holds it and the pages behind it up to the chunk's end.
LONG_HEAD = b"<gpx>\n<wpt lat='1' lon='2'><name>A</name><sym>Flag</sym><desc>"
LONG_TAIL = b"</desc></wpt>\n"
LONG_SIZE = 3 * MAP_FROM - 8 * 4096
LONG_WAYPOINT_START = (LONG_HEAD +
                       b"x" * (LONG_SIZE - len(LONG_HEAD) - len(LONG_TAIL)) +
                       LONG_TAIL)
LONG_EDITED = LONG_WAYPOINT_START.replace(b"<gpx>\n", b"<gpx>\r\n").replace(
    b"<name>A</name>", b"<name>Meeting point / A</name>").replace(
        LONG_TAIL, b"</desc></wpt>\r\n")
# What of it the run writes before it looks at the bytes behind it.
LONG_WRITTEN = LONG_EDITED[:-2]
MAPPED_START = LONG_WAYPOINT_START + WAYPOINT * (2 * READ_CHUNK //
                                                 len(WAYPOINT))
# Where the mapped input is cut: at the first page behind the long
# waypoint, which the run reads next.
MAPPED_KEPT = (LONG_SIZE + 4095) // 4096 * 4096


def edited(data):
    """The tool's output for `data`, whole lines of the input."""
    return data.replace(b"<gpx>\n", b"<gpx>\r\n").replace(WAYPOINT, EDITED)


def waiting(pipe):
    """The bytes in the pipe that nobody has read yet."""
    return struct.unpack("i", fcntl.ioctl(pipe, termios.FIONREAD,
                                          b"\0\0\0\0"))[0]


def drain(run, pipe, done=lambda: False):
    """Reads the pipe until the tool has ended, or until `done()` holds;
    returns what it got."""
    received = b""
    deadline = time.monotonic() + run.box.timeout()
    while True:
        ended = run.tool.poll() is not None
        select.select([pipe], [], [], 0.05)
        try:
            while part := os.read(pipe, 1 << 16):
                received += part
        except BlockingIOError:
            pass
        if ended or done():
            return received
        if time.monotonic() > deadline:
            raise CaseFailure("the tool did not end")


def run_on_changed_input(box, change, answered=False, start=START):
    """Runs the tool on in.gpx (`start`) into the pipe out.pipe, applies
    `change` to the input once the tool has written to the pipe and it is
    full, then reads the pipe while the tool ends. `answered`: standard
    input is a pipe that the case holds open, and once the tool's report
    shows, the tool must wait for a line end there. Returns its Result,
    what the pipe got and the sandbox before the run."""
    box.put({CONF: VERSION_CSV, "in.gpx": start, "out.pipe": FIFO})
    before = box.snapshot()
    stdin = subprocess.PIPE if answered else subprocess.DEVNULL
    with Running(box, ["in.gpx", "-o:out.pipe"], held=["out.pipe"],
                 stdin=stdin) as run:
        pipe = run.pipes["out.pipe"]
        run.wait_until(lambda: waiting(pipe) > 0, "it wrote into the pipe")
        change(box.path("in.gpx"))
        received = b""
        if answered:
            received = drain(run, pipe, lambda: PROMPT in run.read_console())
            run.expect_waiting("a line end on standard input")
            run.tool.stdin.write(b"\n")
            run.tool.stdin.flush()
        received += drain(run, pipe)
        return run.finish(), received, before


def read_error_problems(box, result, before, kept):
    """The problems of a run that a cut of its input ended: anything but the
    report of a read error of the input with status 1, and any change but
    the input cut to `kept` and the run log."""
    problems = expect_run(result, 1, report("IO-Error with file",
                                            "ios::badbit set", "in.gpx"))
    return problems + expect_tree(before, box.snapshot(), {
        "in.gpx": kept,
        LOG: run_log(box, "in.gpx", "out.pipe", VERSION_LISTING)})


def appended(path):
    with open(path, "ab") as data:
        data.write(WAYPOINT * 3 + b"</gpx>\n")


@case
def input_grown_during_the_run(build):
    """An input that grows while the run reads it is read to its end as it
    stands then: status 0, and the output of the whole grown file. Windows
    lets no program write the input while the run reads it
    (wine_sharing_cases.py)."""
    build.require_native("Windows lets no Windows program write an input "
                         "that the run reads, and wine's sharing rules bind "
                         "Windows programs alone")
    with Sandbox(build) as box:
        result, received, before = run_on_changed_input(box, appended)
        problems = expect_run(result, 0, b"")
        problems += expect_tree(before, box.snapshot(), {
            "in.gpx": START + WAYPOINT * 3 + b"</gpx>\n",
            LOG: run_log(box, "in.gpx", "out.pipe", VERSION_LISTING)})
        want = edited(START + WAYPOINT * 3) + b"</gpx>\r\n"
        if received != want:
            problems.append(f"the pipe got {len(received)} bytes, not the "
                            f"{len(want)} of the whole grown file")
        fail_if(problems)


@case
def input_cut_short_during_the_run(build):
    """An input that another program cuts short by a few bytes while the run
    reads it ends the run as a read error: "IO-Error with file" with
    "ios::badbit set" and the input, status 1, not an output that ends in
    NUL bytes."""
    with Sandbox(build) as box:
        result, received, before = run_on_changed_input(
            box, lambda path: os.truncate(path, len(START) - 3))
        problems = read_error_problems(box, result, before, START[:-3])
        if b"\0" in received:
            problems.append("the output holds NUL bytes")
        fail_if(problems)


@case
def input_cut_by_pages(build):
    """An input that another program cuts short by whole pages while the run
    reads it ends the run as a read error ("IO-Error with file", "ios::badbit
    set" and the input, status 1), and the pipe has every line that the run
    had edited before the cut, also those that were still in the tool's
    buffer."""
    with Sandbox(build) as box:
        result, received, before = run_on_changed_input(
            box, lambda path: os.truncate(path, PAGES_KEPT))
        problems = read_error_problems(box, result, before,
                                       START[:PAGES_KEPT])
        kept = START[:PAGES_KEPT]
        want = edited(kept[:kept.rindex(b"\n") + 1])
        if received != want:
            problems.append(f"the pipe got {len(received)} bytes, not the "
                            f"{len(want)} edited before the cut")
        fail_if(problems)


def cut_behind_the_long_waypoint(path):
    os.truncate(path, MAPPED_KEPT)


@case
def mapped_input_cut_by_pages(build):
    """An input cut short by whole pages while the run writes a waypoint so
    long that the run reads it where the system maps the file: the run
    faults on the first page that is gone, which arrives as SIGBUS (an
    exception on Windows), and ends as a read error ("IO-Error with file",
    "ios::badbit set" and the input, status 1); the pipe has the long
    waypoint edited up to its "</wpt>", and nothing that the input no
    longer holds."""
    with Sandbox(build) as box:
        result, received, before = run_on_changed_input(
            box, cut_behind_the_long_waypoint, start=MAPPED_START)
        problems = read_error_problems(box, result, before,
                                       MAPPED_START[:MAPPED_KEPT])
        kept = MAPPED_START[:MAPPED_KEPT]
        whole = edited(LONG_EDITED + kept[len(LONG_WAYPOINT_START):])
        if not received.startswith(LONG_WRITTEN):
            problems.append("the pipe lacks the long waypoint edited")
        elif not whole.startswith(received):
            problems.append("the pipe got what the input doesn't hold")
        fail_if(problems)


@case
def mapped_input_cut_waits_for_return(build):
    """A mapped input cut short by whole pages while standard input is an
    open pipe: after the report of the read error, which arrives as a
    signal (an exception on Windows), the tool waits for a character on
    standard input, as after any report, and only then ends with status
    1."""
    with Sandbox(build) as box:
        result, _, before = run_on_changed_input(
            box, cut_behind_the_long_waypoint, answered=True,
            start=MAPPED_START)
        fail_if(read_error_problems(box, result, before,
                                    MAPPED_START[:MAPPED_KEPT]))
