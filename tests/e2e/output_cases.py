"""End-to-end cases of what a run leaves when it doesn't end by itself: a
run that is killed, or one whose files are taken away or shared while it
runs. Files the run reads are named pipes here, so that the tool can be
caught at a known step."""

import os
import select
import signal
import subprocess
import time

from e2e_support import (CONF, FIFO, LOG, TABLE, TOUR, CaseFailure, Result,
                         Sandbox, collector, expect_run, expect_tree, fail_if,
                         run_log)

CASES = []
code_case = collector(CASES)

OLD_LOG = b"Parameter: Input:  earlier.gpx\r\n"
VERSION_CSV = b"#Version;2\r\nFlag;Meeting point\r\nCampground;Camping\r\n"


def start(box, args):
    """Starts the tool in the sandbox without waiting for it."""
    return subprocess.Popen(box.command(args), cwd=box.root,
                            env=box.environment(), stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def finish(tool, box):
    """Waits for the tool to end; returns its Result."""
    try:
        stdout, stderr = tool.communicate(timeout=box.timeout())
    except subprocess.TimeoutExpired:
        tool.kill()
        tool.communicate()
        raise CaseFailure("the tool did not end") from None
    return Result(tool.returncode, stdout, box.console(stderr))


def hold_pipe(box, relative):
    """Opens the named pipe `relative` for reading and writing, so that the
    tool's reads of it wait for what the case feeds into it (Wine opens a
    pipe that has no writer as an empty file). Returns the descriptor."""
    return os.open(box.path(relative), os.O_RDWR | os.O_NONBLOCK)


def feed(pipe, data, tool, box):
    """Writes `data` into the pipe as the tool reads it; the case fails when
    the tool ends before it has taken everything."""
    deadline = time.monotonic() + box.timeout()
    while data:
        alive(tool, box, deadline, "before it read its input")
        _, ready, _ = select.select([], [pipe], [], 0.1)
        if ready:
            try:
                data = data[os.write(pipe, data):]
            except BlockingIOError:
                pass


def wait_until(condition, what, tool, box):
    """Waits until `condition()` holds while the tool runs; the case fails
    when the tool ends first or the time is up."""
    deadline = time.monotonic() + box.timeout()
    while not condition():
        alive(tool, box, deadline, f"before {what}")
        time.sleep(0.01)


def alive(tool, box, deadline, when):
    if tool.poll() is not None:
        result = finish(tool, box)
        raise CaseFailure(f"the tool ended with status {result.status} "
                          f"{when}: {result.stderr!r}")
    if time.monotonic() > deadline:
        raise CaseFailure(f"the tool took too long {when}")


def kill(tool, box, how=signal.SIGKILL):
    """Sends `how` to the tool and waits for its end; returns its Result."""
    tool.send_signal(how)
    return finish(tool, box)


@code_case
def killed_run_keeps_its_parameter_lines(build):
    """A run killed while it reads its translation file leaves a run log that
    holds its parameter lines, and no output."""
    with Sandbox(build) as box:
        box.put({CONF: FIFO, "tour.gpx": TOUR, LOG: OLD_LOG})
        before = box.snapshot()
        want = run_log("tour.gpx", "tour_tnw.gpx")(box)
        killed_while_reading_the_table(box, b"", want, before)


@code_case
def killed_run_keeps_its_version_lines(build):
    """A run killed after the version line of its translation file was read
    leaves a run log that holds the parameter and the version lines."""
    with Sandbox(build) as box:
        box.put({CONF: FIFO, "tour.gpx": TOUR, LOG: OLD_LOG})
        before = box.snapshot()
        want = run_log("tour.gpx", "tour_tnw.gpx", version=(2, ";"))(box)
        # Comment lines make up a whole block of the reader's.
        table = (b"#Version;2\r\nFlag;Meeting point\r\n" +
                 (b";" + b"-" * 98 + b"\r\n") * 3000)
        killed_while_reading_the_table(box, table, want, before)


def killed_while_reading_the_table(box, table, want, before):
    """Starts a run on the default table, a pipe fed with `table`; kills it
    once the run log holds `want`, and checks it still does."""
    pipe = hold_pipe(box, CONF)
    tool = start(box, ["tour.gpx"])
    try:
        feed(pipe, table, tool, box)
        wait_until(lambda: box.path(LOG).read_bytes() == want,
                   f"its run log held {want!r}", tool, box)
        result = kill(tool, box)
    finally:
        os.close(pipe)
        if tool.poll() is None:
            tool.kill()
            tool.wait()
    fail_if(expect_run(result, -signal.SIGKILL, b"", box) +
            expect_tree(before, box.snapshot(), {LOG: want}, box))
