"""End-to-end cases of faults around the run: an output that may not be
written, and standard input closed or a terminal."""

import os

from harness import Skip, collector
from privileges import as_user, unprivileged_user
from sandbox import (CONF, LOG, Sandbox, expect_run, expect_tree, fail_if,
                     run_and_check)
from terminal import run_on_terminal
from texts import (EARLIER_OUTPUT, TOUR, VERSION_CSV, VERSION_LISTING, report,
                   run_log)

CASES = []
case = collector(CASES)

# A run whose input is missing, and the report it ends with.
MISSING_INPUT = {CONF: VERSION_CSV}
MISSING_INPUT_REPORT = report("IO-Error with file", "ios::failbit set",
                              "in.gpx")


@case
def output_read_only(build):
    """A read-only file at the output path can't be opened for writing: the
    run ends with "IO-Error with file" and its path, the file keeps its
    content."""
    with Sandbox(build) as box:
        box.put({CONF: VERSION_CSV, "in.gpx": TOUR,
                 "in_tnw.gpx": EARLIER_OUTPUT})
        os.chmod(box.path("in_tnw.gpx"), 0o444)
        user = unprivileged_user(build, box)
        run_and_check(box, ["in.gpx"], status=1,
                      stderr=report("IO-Error with file", "ios::failbit set",
                                    "in_tnw.gpx"),
                      changes={LOG: run_log(box, "in.gpx", "in_tnw.gpx",
                                            VERSION_LISTING)},
                      **as_user(user))


@case
def standard_input_closed(build):
    """With standard input closed the report is printed and the tool ends at
    once with status 1."""
    with Sandbox(build) as box:
        box.put(MISSING_INPUT)
        run_and_check(box, ["in.gpx"], status=1, stderr=MISSING_INPUT_REPORT,
                      changes={LOG: run_log(box, "in.gpx", "in_tnw.gpx",
                                            VERSION_LISTING)},
                      preexec_fn=lambda: os.close(0))


@case
def standard_input_a_terminal(build):
    """On a terminal the report is printed and the tool waits until Return
    is pressed, whatever was typed before, then ends with status 1."""
    if os.name != "posix":
        raise Skip("pseudo-terminals are a POSIX matter")
    with Sandbox(build) as box:
        box.put(MISSING_INPUT)
        before = box.snapshot()
        # The Return key sends a CR, which the terminal hands on as a line
        # end.
        result = run_on_terminal(box, ["in.gpx"], [b"abc", b"\r"])
        # The screen shows the report, then what was typed.
        fail_if(expect_run(result, 1, b"IO-Error with file ios::failbit set"
                                      b" in.gpx\n"
                                      b"Press Return to exit\n"
                                      b"abc\n") +
                expect_tree(before, box.snapshot(), {
                    LOG: run_log(box, "in.gpx", "in_tnw.gpx",
                                 VERSION_LISTING)}))
