"""End-to-end cases of the files that Windows programs share, made with the
Windows build under wine: one file reached under two names (two drive
letters, a hard link, a bind mount) as the input and the output, or as the
run log and the output; a Windows program that appends to the input while
the run reads it; and Ctrl+C while the output is copied over an earlier
file that another program holds open."""

import contextlib
import dataclasses
import os
import signal
import subprocess
from typing import Callable

from changing_input_cases import START, edited, run_on_changed_input
from harness import Case, CaseFailure, Skip, collector
from privileges import mounted
from running import Running
from sandbox import (CONF, DIR, LOG, Sandbox, expect_run, expect_tree,
                     fail_if, run_and_check)
from texts import (EARLIER_OUTPUT, OLD_LOG, TABLE_CSV, TABLE_LISTING, TOUR,
                   VERSION_LISTING, WAYPOINT, report, run_log)
from windows_cases import mapped_drive, require_wine

CASES = []
case = collector(CASES)


def hold_file_program(build):
    """The Windows program that holds, links and appends to files."""
    require_wine(build)
    if build.hold_file is None:
        raise Skip("no program that holds a file open was built")
    return build.hold_file


def windows_program(build, box, *args):
    """Runs the Windows helper program with `args` in the same wine prefix;
    returns the line it prints: what it did, or "error N"."""
    done = box.run(None, command=list(build.wrapper) + [
        str(hold_file_program(build)), *args])
    return done.stdout.decode().strip()


def windows_link(build, box, existing, link):
    """Makes `link`, a path in the sandbox, a second name for `existing` by
    the system's CreateHardLinkW, as a Windows program makes one."""
    said = windows_program(build, box, "--link", box.tool_path(existing),
                           box.tool_path(link))
    if said != "linked":
        raise CaseFailure(f"the hard link {link} was not made: {said}")


# ---- One file under two names ----

# What the run reports when the output is a file of the run under another
# name: the same-file check's message, where the identities that wine gives
# the two names agree; else the system's refusal to open for writing a file
# that the run holds open sharing its reading only. Wine gives a file the
# volume of the drive whose folder is the deepest one that holds it: two
# names in one folder, or in folders that are one through a bind mount or a
# drive, agree; a file's names in two folders, one of them a drive's
# folder, don't.
SAME_FILE = "input and output are the same file"
REFUSED = "IO-Error with file"


@dataclasses.dataclass
class TwoNames:
    """A way of reaching a file of the run under another name: `make(build,
    box, stack)` makes it in the sandbox, with what it mounts or maps entered
    on `stack`, and returns the output path as the tool is given it.
    `refusal` is the report's message: the same-file check's, or REFUSED."""

    name: str
    how: str
    make: Callable
    refusal: str

    def report(self, output):
        """The report of a run refused with the output path `output`."""
        if self.refusal == REFUSED:
            return report(REFUSED, "ios::failbit set", output)
        return report(self.refusal, output)


def through_drive(letter):
    """A drive `letter` whose folder is the input's."""
    def make(build, box, stack):
        stack.enter_context(mapped_drive(build, letter, box.path("gps")))
        return f"{letter}:\\tour.gpx"
    return make


def through_linked_drive(letter):
    """A hard link in a folder of its own, which is the drive `letter`: the
    input's name on drive Z: and the link's on that drive lie on two drives
    to wine, so that their identities differ."""
    def make(build, box, stack):
        box.put({"other": DIR})
        windows_link(build, box, "gps/tour.gpx", "other/tour.gpx")
        stack.enter_context(mapped_drive(build, letter, box.path("other")))
        return f"{letter}:\\tour.gpx"
    return make


def through_hard_link(build, box, stack):
    windows_link(build, box, "gps/tour.gpx", "gps/link.gpx")
    return box.tool_path("gps/link.gpx")


def through_bind_mounted_folder(build, box, stack):
    box.put({"mounted": DIR})
    stack.enter_context(mounted(box.path("mounted"), "--bind",
                                str(box.path("gps")),
                                what="a folder onto another"))
    return box.tool_path("mounted/tour.gpx")


def through_bind_mounted_file(letter):
    """The input bind-mounted onto a file in a folder of its own, which is
    the drive `letter`: two drives to wine, as through_linked_drive."""
    def make(build, box, stack):
        box.put({"other/tour.gpx": b"under the mount\n"})
        stack.enter_context(mounted(box.path("other/tour.gpx"), "--bind",
                                    str(box.path("gps/tour.gpx")),
                                    what="a file onto another"))
        stack.enter_context(mapped_drive(build, letter, box.path("other")))
        return f"{letter}:\\tour.gpx"
    return make


# Each drive letter, here and in LOG_NAMES, is a case's own, so that cases
# that run at the same time leave each other's drives alone.
TWO_NAMES = [
    TwoNames("two_drive_letters",
             "through two drive letters, Z: and one whose folder is the "
             "input's", through_drive("P"), SAME_FILE),
    TwoNames("two_drive_letters_of_a_hard_link",
             "through two drive letters, a hard link on the second one, "
             "which wine gives another identity", through_linked_drive("Q"),
             REFUSED),
    TwoNames("hard_link", "through a hard link made by CreateHardLinkW",
             through_hard_link, SAME_FILE),
    TwoNames("bind_mounted_folder",
             "through a folder bind-mounted onto another",
             through_bind_mounted_folder, SAME_FILE),
    TwoNames("two_drive_letters_of_a_bind_mounted_file",
             "through two drive letters, the input bind-mounted onto a file "
             "on the second one, which wine gives another identity",
             through_bind_mounted_file("R"), REFUSED),
]


def output_is_the_input(row):
    def check(build):
        require_wine(build)
        with Sandbox(build) as box, contextlib.ExitStack() as stack:
            box.put({CONF: TABLE_CSV, "gps/tour.gpx": TOUR})
            output = row.make(build, box, stack)
            source = box.tool_path("gps/tour.gpx")
            run_and_check(box, [source, f"-o:{output}"], status=1,
                          stderr=row.report(output),
                          changes={LOG: run_log(box, source, output,
                                                TABLE_LISTING)})

    return Case(f"output_is_the_input_{row.name}",
                f"An output that is the input {row.how} is refused "
                f"(\"{row.refusal}\"), status 1: the input keeps every byte, "
                "no unfinished file is left and the run log is complete.",
                check)


CASES += [output_is_the_input(row) for row in TWO_NAMES]


# ---- The run log under a second name ----


def log_through_drive(letter):
    """A drive `letter` whose folder is the program's, where the run log
    is."""
    def make(build, box, stack):
        stack.enter_context(mapped_drive(build, letter, box.path("bin")))
        return f"{letter}:\\tarnwick.log"
    return make


def log_through_linked_drive(letter):
    """A hard link to the earlier run log, which the run writes again, in a
    folder of its own, which is the drive `letter`: two drives to wine."""
    def make(build, box, stack):
        box.put({LOG: OLD_LOG, "logs": DIR})
        windows_link(build, box, LOG, "logs/tarnwick.log")
        stack.enter_context(mapped_drive(build, letter, box.path("logs")))
        return f"{letter}:\\tarnwick.log"
    return make


LOG_NAMES = [
    TwoNames("through_a_second_drive",
             "through a second drive letter, whose folder is the program's",
             log_through_drive("S"), "output and run log are the same file"),
    TwoNames("hard_linked_on_a_second_drive",
             "through a hard link on a second drive letter, which wine "
             "gives another identity", log_through_linked_drive("T"),
             REFUSED),
]


def output_is_the_run_log(row):
    def check(build):
        require_wine(build)
        with Sandbox(build) as box, contextlib.ExitStack() as stack:
            box.put({CONF: TABLE_CSV, "tour.gpx": TOUR})
            output = row.make(build, box, stack)
            source = box.tool_path("tour.gpx")
            log = run_log(box, source, output, TABLE_LISTING)
            changes = {name: log for name, value in box.snapshot().items()
                       if value == OLD_LOG}
            changes[LOG] = log
            # The program started by its path on drive Z:, so that it names
            # the run log there.
            command = list(build.wrapper) + [
                box.beside_program(box.program.name), source,
                f"-o:{output}"]
            run_and_check(box, None, command=command, status=1,
                          stderr=row.report(output), changes=changes)

    return Case(f"output_is_the_run_log_{row.name}",
                f"An output that is the run log {row.how}, named by -o:, is "
                f"refused (\"{row.refusal}\"), status 1: the run log holds "
                "the run's lines under each of its names, and nothing else "
                "changes.", check)


CASES += [output_is_the_run_log(row) for row in LOG_NAMES]


# ---- Another program and the input ----

# The system's error code for a file that those who hold it open don't
# share as asked: ERROR_SHARING_VIOLATION.
SHARING_VIOLATION = 32


@case
def appending_program_refused_while_the_run_reads(build):
    """A Windows program in the same wine prefix that appends to the input
    while the run reads it, sharing everything itself, is refused with a
    sharing violation; the input keeps every byte, and the run ends with
    status 0 and the output of the whole input as it was."""
    hold_file_program(build)
    with Sandbox(build) as box:
        said = []

        def append(path):
            said.append(windows_program(build, box, "--append",
                                        box.tool_path("in.gpx"),
                                        "<!-- appended -->"))

        result, received, before = run_on_changed_input(box, append)
        problems = expect_run(result, 0, b"")
        problems += expect_tree(before, box.snapshot(), {
            LOG: run_log(box, "in.gpx", "out.pipe", VERSION_LISTING)})
        if said != [f"error {SHARING_VIOLATION}"]:
            problems.append(f"the appending program said {said}, not "
                            f"error {SHARING_VIOLATION}")
        if received != edited(START):
            problems.append(f"the pipe got {len(received)} bytes, not the "
                            f"{len(edited(START))} of the whole input")
        fail_if(problems)


# ---- Ctrl+C while the output is copied over the earlier file ----

# The status that Python sees for a program that Windows ends as on Ctrl+C,
# STATUS_CONTROL_C_EXIT: wine ends the process with its low byte.
CONTROL_C_EXIT = 0xC000013A & 0xFF
# The waypoints of an input of some 28 MB, whose output of 37 MB takes a
# while to be copied over a short earlier file: the room reserved, then the
# bytes copied and written through.
COPIED_WAYPOINTS = 500_000
# The first bytes of that output, which tell that the copy has begun: the
# earlier output doesn't begin with them.
COPY_BEGUN = 64
# Runs tried, at most, for one that Ctrl+C reaches while the output is
# copied, which a fast machine may end before the case has seen it begin.
COPY_TRIES = 5


def interrupted_when_the_copy_begins(build, box, begun_bytes):
    """Runs the tool on gps/tour.gpx while another Windows program holds the
    earlier output open, sharing its writing but not its removal, so that
    the output is copied over it. Sends SIGINT, which wine hands the program
    as Ctrl+C, as soon as the earlier file begins with `begun_bytes`.
    Returns the Result, and whether the signal was sent."""
    earlier = box.path("gps/tour_tnw.gpx")
    earlier.write_bytes(EARLIER_OUTPUT)
    hold = list(build.wrapper) + [str(build.hold_file),
                                  box.tool_path("gps/tour_tnw.gpx")]
    with Running(box, None, stdin=subprocess.PIPE, command=hold) as holder:
        if holder.tool.stdout.readline().strip() != b"held":
            raise CaseFailure(f"the earlier output was not held: "
                              f"{holder.finish().stderr!r}")
        watched = os.open(earlier, os.O_RDONLY)
        try:
            with Running(box, [box.tool_path("gps/tour.gpx")]) as run:
                # The copy writes the earlier file in place, so its first
                # bytes change while the run holds the interruptions back.
                begun = False
                while not begun and run.tool.poll() is None:
                    begun = os.pread(watched, len(begun_bytes),
                                     0) == begun_bytes
                if begun:
                    run.tool.send_signal(signal.SIGINT)
                result = run.finish()
        finally:
            os.close(watched)
        holder.finish()
    return result, begun


@case
def ctrl_c_when_the_copy_over_the_earlier_file_begins(build):
    """Ctrl+C at the moment the output begins to be copied over an earlier
    file that another program holds open takes effect once the copy is
    complete: the earlier file holds the whole new output, no unfinished
    file is left, the run log is complete, and the run ends with the status
    of a program ended by Ctrl+C. A run that ended before the signal came
    is tried again; one of a few must be caught during the copy."""
    hold_file_program(build)
    waypoints = b"<gpx>\n" + WAYPOINT * COPIED_WAYPOINTS
    output = edited(waypoints) + b"</gpx>\r\n"
    with Sandbox(build) as box:
        box.put({CONF: TABLE_CSV, "gps/tour.gpx": waypoints + b"</gpx>\n",
                 "gps/tour_tnw.gpx": EARLIER_OUTPUT})
        before = box.snapshot()
        source = box.tool_path("gps/tour.gpx")
        statuses = []
        while CONTROL_C_EXIT not in statuses and len(statuses) < COPY_TRIES:
            result, begun = interrupted_when_the_copy_begins(
                build, box, output[:COPY_BEGUN])
            statuses.append(result.status if begun else "not seen")
            # Once the copy has begun, only the whole new output may be
            # there; a run that ended by itself before the signal came has
            # it too, and ends with 0.
            problems = expect_tree(before, box.snapshot(), {
                "gps/tour_tnw.gpx": output,
                LOG: run_log(box, source, box.tool_path("gps/tour_tnw.gpx"),
                             TABLE_LISTING)})
            ended_by_itself = result.status == 0
            problems += expect_run(result, 0 if ended_by_itself
                                   else CONTROL_C_EXIT, b"")
            fail_if(problems, f"run {len(statuses)}")
        if CONTROL_C_EXIT not in statuses:
            raise CaseFailure(
                f"no run of {COPY_TRIES} was ended by Ctrl+C while its "
                f"output was copied over the earlier file; statuses: "
                f"{statuses}")
