"""End-to-end cases of faults around the run: an output that may not be
written, and standard input closed or a terminal."""

import os
import subprocess
import time

from e2e_support import (CONF, LOG, TABLE, CaseFailure, Result, Sandbox,
                         Skip, collector, expect_run, expect_tree, fail_if,
                         read_until, report, run_and_check, run_log)

CASES = []
code_case = collector(CASES)

VERSION_CSV = b"#Version;2\r\nFlag;Meeting point\r\nCampground;Camping\r\n"
IN_GPX = b"<gpx>\r\n<wpt><name>A</name><sym>Flag</sym></wpt>\r\n</gpx>\r\n"
OLD_OUTPUT = b"<gpx>kept</gpx>\r\n"
MISSING_INPUT = {CONF: VERSION_CSV}
MISSING_INPUT_LOG = run_log("in.gpx", "in_tnw.gpx", version=(2, ";"),
                            listing=TABLE)
MISSING_INPUT_REPORT = report("IO-Error with file", "ios::failbit set")
UNPRIVILEGED = 65534  # nobody


def unprivileged_user(build, box):
    """The user and group to run as, so that permission bits count: nobody
    when running as root, else the user itself (None)."""
    if os.name != "posix":
        raise Skip("permission bits are a POSIX matter")
    if os.geteuid() != 0:
        return None
    if build.emulated:
        raise Skip("Wine's prefix belongs to root, so Wine can't run as "
                   "another user")
    for folder, dirs, files in os.walk(box.root):
        for name in [folder] + [os.path.join(folder, n) for n in dirs + files]:
            os.lchown(name, UNPRIVILEGED, UNPRIVILEGED)
    return UNPRIVILEGED


@code_case
def output_read_only(build):
    """A read-only file at the output path can't be opened for writing: the
    run ends with "IO-Error with file", the file keeps its content."""
    with Sandbox(build) as box:
        box.put({CONF: VERSION_CSV, "in.gpx": IN_GPX,
                 "in_tnw.gpx": OLD_OUTPUT})
        os.chmod(box.path("in_tnw.gpx"), 0o444)
        user = unprivileged_user(build, box)
        as_user = {} if user is None else {
            "user": user, "group": user, "extra_groups": []}
        run_and_check(box, ["in.gpx"], status=1,
                      stderr=report("IO-Error with file", "ios::failbit set"),
                      changes={LOG: run_log("in.gpx", "in_tnw.gpx",
                                            version=(2, ";"), listing=TABLE)},
                      **as_user)


@code_case
def standard_input_closed(build):
    """With standard input closed the report is printed and the tool ends at
    once with status 1."""
    with Sandbox(build) as box:
        box.put(MISSING_INPUT)
        run_and_check(box, ["in.gpx"], status=1, stderr=MISSING_INPUT_REPORT,
                      changes={LOG: MISSING_INPUT_LOG},
                      preexec_fn=lambda: os.close(0))


@code_case
def standard_input_a_terminal(build):
    """On a terminal the report is printed and the tool waits until Return
    is pressed, whatever was typed before, then ends with status 1."""
    if os.name != "posix":
        raise Skip("pseudo-terminals are a POSIX matter")
    with Sandbox(build) as box:
        box.put(MISSING_INPUT)
        before = box.snapshot()
        master, slave = os.openpty()
        tool = subprocess.Popen(box.command(["in.gpx"]), cwd=box.root,
                                env=box.environment(), stdin=slave,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        os.close(slave)
        try:
            seen = drive_terminal(tool, master, box.timeout(),
                                  pause=2.0 if build.wrapper else 0.3)
        finally:
            if tool.poll() is None:
                tool.kill()
            tool.wait()
            os.close(master)
        rest = tool.stderr.read()
        stdout = tool.stdout.read()
        tool.stderr.close()
        tool.stdout.close()
        result = Result(tool.returncode, stdout, box.console(seen + rest))
        fail_if(expect_run(result, 1, MISSING_INPUT_REPORT, box) +
                expect_tree(before, box.snapshot(), {LOG: MISSING_INPUT_LOG},
                            box))


def drive_terminal(tool, master, timeout, pause):
    """Waits for the prompt, types a few characters, then Return; checks that
    the tool is still there `pause` seconds after each, until Return comes.
    Returns the console text read before the exit."""
    seen = read_until(tool.stderr.fileno(), b"Press Return to exit",
                      time.monotonic() + timeout)
    if b"Press Return to exit" not in seen:
        raise CaseFailure(f"no prompt on the console: {seen!r}")
    for typed in (b"", b"abc"):
        os.write(master, typed)
        time.sleep(pause)
        if tool.poll() is not None:
            raise CaseFailure(f"the tool ended after {typed!r} was typed, "
                              "before Return")
    # The Return key sends a CR, which the terminal hands on as a line end.
    os.write(master, b"\r")
    try:
        tool.wait(timeout)
    except subprocess.TimeoutExpired:
        raise CaseFailure("the tool did not end when Return was pressed") \
            from None
    return seen
