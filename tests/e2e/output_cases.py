"""End-to-end cases of the output file, which replaces the file at its path
only when it is complete, and of what a run leaves when it doesn't end by
itself: a run that is killed, a disk that fills, two runs on one output, an
output folder taken away, a folder made where the output goes. Files the run
reads are named pipes here where the tool must be caught at a known step."""

import os
import re
import resource
import shutil
import signal
import stat

from harness import Case, CaseFailure, Skip, collector
from privileges import UNPRIVILEGED, own_device, small_file_system
from running import (Running, hold_pipe, run_paused_while_writing,
                     unfinished_files, without_unfinished, written_to)
from sandbox import (ABSENT, CONF, DIR, FIFO, LOG, AbsoluteSymlink, Sandbox,
                     Symlink, expect_run, expect_tree, fail_if, run_and_check)
from texts import (LONG_EARLIER_OUTPUT, LONG_END, LONG_START, LONG_TNW,
                   OLD_LOG, TABLE_CSV, TABLE_LISTING, TOUR, TOUR_TNW,
                   VERSION_CSV, VERSION_LINES, VERSION_LISTING, complete_run,
                   long_output, report, run_log)
from tool_constants import READ_CHUNK

CASES = []
case = collector(CASES)


@case
def killed_run_keeps_its_parameter_lines(build):
    """A run killed while it reads its translation file leaves a run log that
    holds its parameter lines, and no output."""
    with Sandbox(build) as box:
        box.put({CONF: FIFO, "tour.gpx": TOUR, LOG: OLD_LOG})
        before = box.snapshot()
        want = run_log(box, "tour.gpx", "tour_tnw.gpx")
        killed_while_reading_the_table(box, b"", want, before)


@case
def killed_run_keeps_its_version_lines(build):
    """A run killed after the version line of its translation file was read
    leaves a run log that holds the parameter and the version lines."""
    with Sandbox(build) as box:
        box.put({CONF: FIFO, "tour.gpx": TOUR, LOG: OLD_LOG})
        before = box.snapshot()
        want = run_log(box, "tour.gpx", "tour_tnw.gpx", VERSION_LINES)
        # A read chunk and a half of comment lines: the run handles the
        # version line in the first chunk while it waits for the rest of
        # the second.
        comment = b";" + b"-" * 98 + b"\r\n"
        table = (b"#Version;2\r\nFlag;Meeting point\r\n" +
                 comment * (3 * READ_CHUNK // 2 // len(comment)))
        killed_while_reading_the_table(box, table, want, before)


def killed_while_reading_the_table(box, table, want, before):
    """Starts a run on the default table, a pipe fed with `table`; kills it
    once the run log holds `want`, and checks it still does."""
    with Running(box, ["tour.gpx"], held=[CONF]) as run:
        run.feed(CONF, table)
        run.wait_until(lambda: box.path(LOG).read_bytes() == want,
                       f"its run log held {want!r}")
        result = run.kill()
    fail_if(expect_run(result, -signal.SIGKILL, b"") +
            expect_tree(before, box.snapshot(), {LOG: want}))


# ---- The output replaced only when complete ----

# The long input as the tool writes it with a table that gives Flag the name
# "Flagge".
LONG_FLAGGE = long_output(b"Flagge")
# The temporary file that wine's replace-file call makes beside the file it
# replaces.
WINE_REPLACE_TEMPORARY = re.compile(r"rf[0-9a-f]{1,4}\.tmp$")


def without_core_files():
    """Lets a process that a signal ends leave no core file in the
    sandbox, whatever limit the case itself runs with."""
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def signalled_while_writing(box, how):
    """Starts the tool on a long input through a pipe with an earlier output
    in place, sends it `how` once it has written part of its output, and
    returns its Result and the sandbox before the run."""
    box.put({CONF: VERSION_CSV, "tour.gpx": FIFO,
             "tour_tnw.gpx": LONG_EARLIER_OUTPUT})
    before = box.snapshot()
    start = {"preexec_fn": without_core_files} if os.name == "posix" else {}
    with Running(box, ["tour.gpx"], held=["tour.gpx"], **start) as run:
        run.feed("tour.gpx", LONG_START)
        run.wait_until(written_to(box), "it wrote its output")
        return run.kill(how), before


def killed_while_writing(name, how):
    def check(build):
        if build.windows and how in NATIVE_KILLS:
            raise Skip(f"wine hands a Windows program no console event for "
                       f"{name}, so nothing of the program sees it")
        with Sandbox(build) as box:
            result, before = signalled_while_writing(box, how)
            after = box.snapshot()
            problems = expect_tree(before, without_unfinished(after), {
                LOG: run_log(box, "tour.gpx", "tour_tnw.gpx",
                             VERSION_LISTING)})
            # SIGKILL can't be caught. Wine hands a Windows program SIGINT
            # as Ctrl+C, but ends it on SIGTERM and SIGHUP with no console
            # event, so that nothing of the program runs.
            can_leave = how == signal.SIGKILL or (build.windows and
                                                  how != signal.SIGINT)
            left = unfinished_files(box)
            if len(left) > (1 if can_leave else 0):
                problems.append(f"unfinished files left: {left}")
            # Wine ends a program on a signal as Windows ends it on Ctrl+C,
            # with a status of its own.
            if not build.windows:
                problems += expect_run(result, -how, b"")
            fail_if(problems)

    return Case(f"killed_while_writing_{name}",
                f"A run stopped by {name} while it writes a long output "
                "leaves the earlier output as it was and no unfinished file "
                "(at most one after SIGKILL, which no program can catch); "
                "the run log is complete.", check)


KILLS = [("SIGKILL", signal.SIGKILL), ("SIGINT", signal.SIGINT),
         ("SIGTERM", signal.SIGTERM), ("SIGHUP", signal.SIGHUP),
         ("SIGQUIT", signal.SIGQUIT), ("SIGUSR1", signal.SIGUSR1),
         ("SIGALRM", signal.SIGALRM)]
# The signals that only the native build is tested with: wine hands a
# Windows program no console event for them.
NATIVE_KILLS = {signal.SIGQUIT, signal.SIGUSR1, signal.SIGALRM}
CASES += [killed_while_writing(name, how) for name, how in KILLS]


@case
def unfinished_output_private_while_written(build):
    """While the output is written, its unfinished file is readable by its
    owner alone, although the earlier output is readable by every user; the
    complete output then has the earlier output's bits."""
    if os.name != "posix" or build.windows:
        raise Skip("permission bits are a POSIX matter")
    with Sandbox(build) as box:
        box.put({CONF: VERSION_CSV, "tour.gpx": FIFO,
                 "tour_tnw.gpx": LONG_EARLIER_OUTPUT})
        os.chmod(box.path("tour_tnw.gpx"), 0o644)
        before = box.snapshot()
        modes = {}

        def take_modes():
            for name in unfinished_files(box):
                mode = stat.S_IMODE(os.stat(box.path(name)).st_mode)
                modes[name] = oct(mode)

        result = run_paused_while_writing(box, ["tour.gpx"], take_modes)
        problems = expect_run(result, 0, b"")
        problems += expect_tree(before, box.snapshot(), complete_run(
            box, "tour.gpx", "tour_tnw.gpx", output=LONG_TNW,
            listing=VERSION_LISTING))
        if set(modes.values()) != {oct(0o600)}:
            problems.append(f"the unfinished file's bits were {modes}")
        mode = stat.S_IMODE(os.stat(box.path("tour_tnw.gpx")).st_mode)
        if mode != 0o644:
            problems.append(f"the output's bits became {oct(mode)}")
        fail_if(problems)


@case
def read_error_of_a_mapped_input(build):
    """A read error of an input read where the system maps it arrives as
    SIGBUS: the run ends with "IO-Error with file" and "ios::badbit set"
    after the wait for Return, status 1, the earlier output as it was and no
    unfinished file left; the run log is complete."""
    build.require_native("SIGBUS is how POSIX reports a read error of a "
                         "mapped file")
    with Sandbox(build) as box:
        result, before = signalled_while_writing(box, signal.SIGBUS)
        problems = expect_run(result, 1, report("IO-Error with file",
                                                "ios::badbit set", "tour.gpx"))
        problems += expect_tree(before, box.snapshot(), {
            LOG: run_log(box, "tour.gpx", "tour_tnw.gpx", VERSION_LISTING)})
        fail_if(problems)


@case
def file_size_limit_reached(build):
    """A write past the file-size limit fails instead of ending the process:
    the run ends with "IO-Error with file", "ios::badbit set" and the output,
    status 1, the earlier output as it was and no unfinished file left."""
    build.require_native("the file-size limit is set on a POSIX process")
    build.require_unwrapped("the file-size limit would bind the wrapper")
    limit = 256 << 10

    def limit_file_size():
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

    with Sandbox(build) as box:
        box.put({CONF: VERSION_CSV, "tour.gpx": LONG_START + LONG_END,
                 "tour_tnw.gpx": LONG_EARLIER_OUTPUT})
        before = box.snapshot()
        result = box.run(["tour.gpx"], preexec_fn=limit_file_size)
        problems = expect_run(result, 1, report("IO-Error with file",
                                                "ios::badbit set",
                                                "tour_tnw.gpx"))
        problems += expect_tree(before, box.snapshot(), {
            LOG: run_log(box, "tour.gpx", "tour_tnw.gpx", VERSION_LISTING)})
        fail_if(problems)


@case
def disk_full_keeps_the_earlier_output(build):
    """A disk that fills while the output is written (a small file system)
    gives "IO-Error with file" with "ios::badbit set"; the earlier output
    stays as it was byte for byte and no unfinished file is left."""
    with Sandbox(build) as box:
        box.put({CONF: VERSION_CSV, "disk": DIR,
                 "tour.gpx": LONG_START + LONG_END})
        with small_file_system(box.path("disk")):
            box.put({"disk/tour_tnw.gpx": LONG_EARLIER_OUTPUT[:600 << 10]})
            output = f"disk{build.separator}tour_tnw.gpx"
            run_and_check(box, ["tour.gpx", f"-o:{output}"], status=1,
                          stderr=report("IO-Error with file",
                                        "ios::badbit set", output),
                          changes={LOG: run_log(box, "tour.gpx", output,
                                                VERSION_LISTING)})


@case
def two_runs_at_once_on_one_output(build):
    """Two runs that write one output at the same time, each with its own
    table, both end with status 0, and the output is the complete result of
    one of them; no unfinished file is left."""
    with Sandbox(build) as box:
        second = box.path("bin2") / box.program.name
        box.put({CONF: TABLE_CSV, "bin2/tarnwick.csv": b"Flag,Flagge\r\n",
                 "a.gpx": FIFO, "b.gpx": FIFO, "out.gpx": LONG_EARLIER_OUTPUT})
        shutil.copy2(box.program, second)
        before = box.snapshot()
        with (Running(box, ["a.gpx", "-o:out.gpx"], held=["a.gpx"]) as a,
              Running(box, ["b.gpx", "-o:out.gpx"], held=["b.gpx"],
                      program=second) as b):
            runs = {"a.gpx": a, "b.gpx": b}
            for name, run in runs.items():
                run.feed(name, LONG_START)
            a.wait_until(written_to(box, 2), "both wrote their outputs")
            for name, run in runs.items():
                run.feed(name, LONG_END)
                run.end_input(name)
            results = [run.finish() for run in runs.values()]
        after = box.snapshot()
        if build.emulated:
            # Wine's replace-file call moves the earlier file to a temporary
            # file of its own, and leaves that file when the earlier one is
            # gone at that moment, replaced by the other run: not the tool's.
            after = {path: value for path, value in after.items()
                     if not WINE_REPLACE_TEMPORARY.match(path)}
        problems = []
        for result in results:
            problems += expect_run(result, 0, b"")
        if after.pop("out.gpx", None) not in [LONG_TNW, LONG_FLAGGE]:
            problems.append("the output is neither run's complete result")
        before.pop("out.gpx")
        problems += expect_tree(before, after, {
            LOG: run_log(box, "a.gpx", "out.gpx", TABLE_LISTING),
            "bin2/tarnwick.log": run_log(
                box, "b.gpx", "out.gpx",
                b"Translation:\r\n0 : Flag -> Flagge\r\n",
                conf=box.tool_path("bin2/tarnwick.csv")),
        })
        fail_if(problems)


@case
def output_folder_removed_during_the_run(build):
    """An output folder that is removed while the output is written ends the
    run with "IO-Error with file" and "ios::failbit set", not with a success
    that left no output anywhere."""
    with Sandbox(build) as box:
        box.put({CONF: VERSION_CSV, "tour.gpx": FIFO, "out": DIR})
        before = box.snapshot()
        output = f"out{build.separator}tour.gpx"
        result = run_paused_while_writing(
            box, ["tour.gpx", f"-o:{output}"],
            lambda: shutil.rmtree(box.path("out")))
        fail_if(expect_run(result, 1, report("IO-Error with file",
                                             "ios::failbit set", output)) +
                expect_tree(before, box.snapshot(), {
                    "out": ABSENT,
                    LOG: run_log(box, "tour.gpx", output, VERSION_LISTING)}))


@case
def folder_made_at_the_output_path_during_the_run(build):
    """A folder that another program makes at the output path while the run
    writes leaves the complete output no place to take: the run ends with
    "IO-Error with file" and "ios::failbit set", status 1, and removes its
    unfinished file; the folder stays as it was made."""
    with Sandbox(build) as box:
        box.put({CONF: VERSION_CSV, "tour.gpx": FIFO})
        before = box.snapshot()
        result = run_paused_while_writing(
            box, ["tour.gpx"], lambda: box.put({"tour_tnw.gpx": DIR}))
        fail_if(expect_run(result, 1, report("IO-Error with file",
                                             "ios::failbit set",
                                             "tour_tnw.gpx")) +
                expect_tree(before, box.snapshot(), {
                    "tour_tnw.gpx": DIR,
                    LOG: run_log(box, "tour.gpx", "tour_tnw.gpx",
                                 VERSION_LISTING)}))


# A symbolic link at the output path keeps pointing at its file, which the
# output replaces. Each row: the links and files, the file that gets the
# output, and why a build can't make it.
LINKED_OUTPUTS = [
    ("link", {"out.gpx": Symlink("data/real.gpx"),
              "data/real.gpx": LONG_EARLIER_OUTPUT}, "data/real.gpx", ""),
    ("chain_of_links", {"out.gpx": Symlink("data/link.gpx"),
                        "data/link.gpx": Symlink("../real/real.gpx"),
                        "real/real.gpx": LONG_EARLIER_OUTPUT},
     "real/real.gpx", ""),
    ("absolute_link", {"data/real.gpx": LONG_EARLIER_OUTPUT,
                       "out.gpx": AbsoluteSymlink("data/real.gpx")},
     "data/real.gpx", ""),
    ("link_to_a_missing_file", {"out.gpx": Symlink("data/new.gpx"),
                                "data": DIR}, "data/new.gpx",
     "wine shows a Windows program no symbolic link, so a link to no file "
     "is no file at all to it"),
]


def linked_output(name, files, target, windows_reason):
    def check(build):
        if windows_reason and build.windows:
            raise Skip(windows_reason)
        with Sandbox(build) as box:
            box.put({CONF: TABLE_CSV, "tour.gpx": TOUR})
            box.put(files)
            run_and_check(box, ["tour.gpx", "-o:out.gpx"], changes={
                target: TOUR_TNW,
                LOG: run_log(box, "tour.gpx", "out.gpx", TABLE_LISTING)})

    return Case(f"output_through_a_{name}",
                f"An output path that is a symbolic link ({name}) keeps its "
                f"link, and {target} gets the output.", check)


CASES += [linked_output(*row) for row in LINKED_OUTPUTS]


@case
def output_to_a_device(build):
    """An output to the null device (a device node of the case's own, NUL on
    Windows) is written to the device itself: the run succeeds, no file
    takes the device's place and no unfinished file is made beside it."""
    with Sandbox(build) as box:
        box.put({CONF: TABLE_CSV, "tour.gpx": TOUR})
        device = "NUL"
        if not build.windows:
            device = "null"
            own_device(box, device, "null")
        run_and_check(box, ["tour.gpx", f"-o:{device}"], changes={
            LOG: run_log(box, "tour.gpx", device, TABLE_LISTING)})


@case
def output_to_a_named_pipe(build):
    """An output to a named pipe is written into the pipe, which stays a
    pipe."""
    with Sandbox(build) as box:
        box.put({CONF: TABLE_CSV, "tour.gpx": TOUR, "out.pipe": FIFO})
        pipe = hold_pipe(box, "out.pipe")
        try:
            run_and_check(box, ["tour.gpx", "-o:out.pipe"], changes={
                LOG: run_log(box, "tour.gpx", "out.pipe", TABLE_LISTING)})
            written = os.read(pipe, len(TOUR_TNW) + 1)
        finally:
            os.close(pipe)
        if written != TOUR_TNW:
            raise CaseFailure(f"the pipe got {written!r}")


# An existing output's permission bits are kept; a new one gets those of any
# new file. Each row: the bits of the earlier output (None: no output yet),
# the creation mask, the bits expected.
MODES = [(0o600, 0o022, 0o600), (0o640, 0o022, 0o640), (0o755, 0o077, 0o755),
         (0o604, 0o022, 0o604), (None, 0o027, 0o640), (None, 0o022, 0o644)]


@case
def permission_bits_kept(build):
    """An output that replaces an earlier one keeps its permission bits and,
    run by root, its owner; a new output gets the bits of any new file."""
    if os.name != "posix":
        raise Skip("permission bits are a POSIX matter")
    if build.windows:
        raise Skip("a Windows program knows no permission bits")
    problems = []
    for mode, umask, expected in MODES:
        with Sandbox(build) as box:
            box.put({CONF: TABLE_CSV, "tour.gpx": TOUR})
            if mode is not None:
                box.put({"tour_tnw.gpx": LONG_EARLIER_OUTPUT})
                os.chmod(box.path("tour_tnw.gpx"), mode)
            owner = os.getuid()
            if mode is not None and os.geteuid() == 0:
                owner = UNPRIVILEGED
                os.chown(box.path("tour_tnw.gpx"), owner, owner)
            run_and_check(box, ["tour.gpx"],
                          changes=complete_run(box, "tour.gpx",
                                               "tour_tnw.gpx"),
                          preexec_fn=lambda: os.umask(umask))
            status = os.stat(box.path("tour_tnw.gpx"))
            if stat.S_IMODE(status.st_mode) != expected:
                problems.append(f"bits {mode and oct(mode)} with umask "
                                f"{oct(umask)} became "
                                f"{oct(stat.S_IMODE(status.st_mode))}")
            if status.st_uid != owner:
                problems.append(f"owner {owner} became {status.st_uid}")
    fail_if(problems)
