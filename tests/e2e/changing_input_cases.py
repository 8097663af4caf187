"""End-to-end cases of an input that another program changes while the run
reads it: grown, cut short by a few bytes, cut short by whole pages. The
output is a named pipe that the case holds full until it has changed the
input, so that the run is certainly in the middle of it."""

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
from tool_constants import READ_CHUNK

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


def run_on_changed_input(box, change, answered=False):
    """Runs the tool on in.gpx (START) into the pipe out.pipe, applies
    `change` to the input once the tool has written to the pipe and it is
    full, then reads the pipe while the tool ends. `answered`: standard
    input is a pipe that the case holds open, and once the tool's report
    shows, the tool must wait for a line end there. Returns its Result,
    what the pipe got and the sandbox before the run."""
    box.put({CONF: VERSION_CSV, "in.gpx": START, "out.pipe": FIFO})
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
        problems = expect_run(result, 1, report("IO-Error with file",
                                                "ios::badbit set", "in.gpx"))
        problems += expect_tree(before, box.snapshot(), {
            "in.gpx": START[:-3],
            LOG: run_log(box, "in.gpx", "out.pipe", VERSION_LISTING)})
        if b"\0" in received:
            problems.append("the output holds NUL bytes")
        fail_if(problems)


@case
def mapped_input_cut_by_pages(build):
    """A mapped input that another program cuts short by whole pages while
    the run reads it faults on the first page that is gone; the run ends as
    a read error ("IO-Error with file", "ios::badbit set" and the input,
    status 1), and the
    pipe has every line that the run had edited before the cut, also those
    that were still in the tool's buffer. The Windows build reads its input
    and reports such a cut as any input cut short."""
    with Sandbox(build) as box:
        result, received, before = run_on_changed_input(
            box, lambda path: os.truncate(path, PAGES_KEPT))
        problems = expect_run(result, 1, report("IO-Error with file",
                                                "ios::badbit set", "in.gpx"))
        problems += expect_tree(before, box.snapshot(), {
            "in.gpx": START[:PAGES_KEPT],
            LOG: run_log(box, "in.gpx", "out.pipe", VERSION_LISTING)})
        kept = START[:PAGES_KEPT]
        want = edited(kept[:kept.rindex(b"\n") + 1])
        if build.windows:
            if not want.startswith(received):
                problems.append("the pipe got what the input doesn't hold")
        elif received != want:
            problems.append(f"the pipe got {len(received)} bytes, not the "
                            f"{len(want)} edited before the cut")
        fail_if(problems)


@case
def mapped_input_cut_waits_for_return(build):
    """A mapped input cut short by whole pages while standard input is an
    open pipe: after the report of the read error, which arrives as a
    signal, the tool waits for a character on standard input, as after any
    report, and only then ends with status 1. The Windows build, which reads
    its input, reports the cut and waits alike."""
    with Sandbox(build) as box:
        result, _, before = run_on_changed_input(
            box, lambda path: os.truncate(path, PAGES_KEPT), answered=True)
        fail_if(expect_run(result, 1, report("IO-Error with file",
                                             "ios::badbit set", "in.gpx")) +
                expect_tree(before, box.snapshot(), {
                    "in.gpx": START[:PAGES_KEPT],
                    LOG: run_log(box, "in.gpx", "out.pipe",
                                 VERSION_LISTING)}))
