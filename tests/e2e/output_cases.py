"""End-to-end cases of the output file, which replaces the file at its path
only when it is complete, and of what a run leaves when it doesn't end by
itself: a run that is killed, a disk that fills, two runs on one output, an
output folder taken away. Files the run reads are named pipes here where the
tool must be caught at a known step."""

import os
import re
import resource
import select
import shutil
import signal
import stat
import subprocess
import time

from e2e_support import (ABSENT, CONF, DIR, FIFO, LOG, LONG_EARLIER_OUTPUT,
                         OLD_LOG, TABLE_CSV, TABLE_LISTING, TOUR, TOUR_TNW,
                         UNPRIVILEGED, VERSION_CSV, VERSION_LINES,
                         VERSION_LISTING, AbsoluteSymlink, Case, CaseFailure,
                         Result, Sandbox, Skip, Symlink, collector,
                         complete_run, expect_run, expect_tree, fail_if,
                         report, run_and_check, run_log)

CASES = []
case = collector(CASES)


def start(box, args, program=None):
    """Starts the tool (or another copy of it, `program`) in the sandbox
    without waiting for it."""
    command = box.command(args)
    if program is not None:
        command[len(box.build.wrapper)] = str(program)
    return subprocess.Popen(command, cwd=box.root, env=box.environment(),
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)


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
    fail_if(expect_run(result, -signal.SIGKILL, b"") +
            expect_tree(before, box.snapshot(), {LOG: want}))


# ---- The output replaced only when complete ----

WAYPOINT = b"<wpt lat='1' lon='2'><name>A</name><sym>Flag</sym></wpt>\n"
# The start of a long input: more than a buffer of the output's is written
# out while the tool waits for the rest.
LONG_START = b"<gpx>\n" + WAYPOINT * 12000
LONG_END = b"</gpx>\n"
# The long input as the tool writes it with a table that gives Flag the name
# "Meeting point", and with one that gives it "Flagge".
LONG_TNW = (b"<gpx>\r\n" +
            b"<wpt lat='1' lon='2'><name>Meeting point / A</name>"
            b"<sym>Flag</sym></wpt>\r\n" * 12000 + b"</gpx>\r\n")
LONG_FLAGGE = (b"<gpx>\r\n" +
               b"<wpt lat='1' lon='2'><name>Flagge / A</name>"
               b"<sym>Flag</sym></wpt>\r\n" * 12000 + b"</gpx>\r\n")
UNFINISHED = re.compile(r"(^|/)tarnwick-[0-9]+-[0-9]+\.unfinished$")
# The temporary file that wine's replace-file call makes beside the file it
# replaces.
WINE_REPLACE_TEMPORARY = re.compile(r"rf[0-9a-f]{1,4}\.tmp$")


def unfinished_files(box):
    """The unfinished outputs in the sandbox, relative path -> size."""
    found = {}
    for folder, _, files in os.walk(box.root):
        for name in files:
            full = os.path.join(folder, name)
            relative = os.path.relpath(full, box.root)
            if UNFINISHED.search(relative):
                found[relative] = os.path.getsize(full)
    return found


def written_to(box, count=1):
    """A condition: `count` unfinished outputs exist and each holds bytes."""
    def holds():
        sizes = unfinished_files(box).values()
        return len(sizes) >= count and all(sizes)
    return holds


def without_unfinished(tree):
    return {path: value for path, value in tree.items()
            if not UNFINISHED.search(path)}


def signalled_while_writing(box, how):
    """Starts the tool on a long input through a pipe with an earlier output
    in place, sends it `how` once it has written part of its output, and
    returns its Result and the sandbox before the run."""
    box.put({CONF: VERSION_CSV, "tour.gpx": FIFO,
             "tour_tnw.gpx": LONG_EARLIER_OUTPUT})
    before = box.snapshot()
    pipe = hold_pipe(box, "tour.gpx")
    tool = start(box, ["tour.gpx"])
    try:
        feed(pipe, LONG_START, tool, box)
        wait_until(written_to(box), "it wrote its output", tool, box)
        result = kill(tool, box, how)
    finally:
        os.close(pipe)
        if tool.poll() is None:
            tool.kill()
            tool.wait()
    return result, before


def killed_while_writing(name, how):
    def check(build):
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
         ("SIGTERM", signal.SIGTERM), ("SIGHUP", signal.SIGHUP)]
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
        pipe = hold_pipe(box, "tour.gpx")
        tool = start(box, ["tour.gpx"])
        try:
            feed(pipe, LONG_START, tool, box)
            wait_until(written_to(box), "it wrote its output", tool, box)
            modes = {name: oct(stat.S_IMODE(os.stat(box.path(name)).st_mode))
                     for name in unfinished_files(box)}
            feed(pipe, LONG_END, tool, box)
            os.close(pipe)
            pipe = None
            result = finish(tool, box)
        finally:
            if pipe is not None:
                os.close(pipe)
            if tool.poll() is None:
                tool.kill()
                tool.wait()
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
                                                "ios::badbit set"))
        problems += expect_tree(before, box.snapshot(), {
            LOG: run_log(box, "tour.gpx", "tour_tnw.gpx", VERSION_LISTING)})
        fail_if(problems)


@case
def file_size_limit_reached(build):
    """A run stopped by the file-size limit while it writes its output leaves
    the earlier output as it was and at most its unfinished file."""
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
        problems = expect_run(result, -signal.SIGXFSZ, b"")
        problems += expect_tree(before, without_unfinished(box.snapshot()), {
            LOG: run_log(box, "tour.gpx", "tour_tnw.gpx", VERSION_LISTING)})
        if len(unfinished_files(box)) > 1:
            problems.append(f"unfinished files: {unfinished_files(box)}")
        fail_if(problems)


@case
def disk_full_keeps_the_earlier_output(build):
    """A disk that fills while the output is written (a small file system)
    gives "IO-Error with file" with "ios::badbit set"; the earlier output
    stays as it was byte for byte and no unfinished file is left."""
    if os.name != "posix" or os.geteuid() != 0:
        raise Skip("mounting a small file system needs root")
    with Sandbox(build) as box:
        box.put({CONF: VERSION_CSV, "disk": DIR,
                 "tour.gpx": LONG_START + LONG_END})
        mounted = subprocess.run(
            ["mount", "-t", "tmpfs", "-o", "size=1m", "tarnwick-e2e",
             str(box.path("disk"))], capture_output=True)
        if mounted.returncode != 0:
            raise Skip(f"no tmpfs can be mounted: {mounted.stderr!r}")
        try:
            box.put({"disk/tour_tnw.gpx": LONG_EARLIER_OUTPUT[:600 << 10]})
            output = f"disk{build.separator}tour_tnw.gpx"
            run_and_check(box, ["tour.gpx", f"-o:{output}"], status=1,
                          stderr=report("IO-Error with file",
                                        "ios::badbit set"),
                          changes={LOG: run_log(box, "tour.gpx", output,
                                                VERSION_LISTING)})
        finally:
            subprocess.run(["umount", str(box.path("disk"))], check=True)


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
        pipes = [hold_pipe(box, "a.gpx"), hold_pipe(box, "b.gpx")]
        tools = [start(box, ["a.gpx", "-o:out.gpx"]),
                 start(box, ["b.gpx", "-o:out.gpx"], program=second)]
        try:
            for pipe, tool in zip(pipes, tools):
                feed(pipe, LONG_START, tool, box)
            wait_until(written_to(box, 2), "both wrote their outputs",
                       tools[0], box)
            for pipe, tool in zip(pipes, tools):
                feed(pipe, LONG_END, tool, box)
                os.close(pipe)
            pipes = []
            results = [finish(tool, box) for tool in tools]
        finally:
            for pipe in pipes:
                os.close(pipe)
            for tool in tools:
                if tool.poll() is None:
                    tool.kill()
                    tool.wait()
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
        pipe = hold_pipe(box, "tour.gpx")
        tool = start(box, ["tour.gpx", f"-o:{output}"])
        try:
            feed(pipe, LONG_START, tool, box)
            wait_until(written_to(box), "it wrote its output", tool, box)
            shutil.rmtree(box.path("out"))
            feed(pipe, LONG_END, tool, box)
            os.close(pipe)
            pipe = None
            result = finish(tool, box)
        finally:
            if pipe is not None:
                os.close(pipe)
            if tool.poll() is None:
                tool.kill()
                tool.wait()
        fail_if(expect_run(result, 1, report("IO-Error with file",
                                             "ios::failbit set")) +
                expect_tree(before, box.snapshot(), {
                    "out": ABSENT,
                    LOG: run_log(box, "tour.gpx", output, VERSION_LISTING)}))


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
    """An output to the null device (/dev/null, NUL on Windows) is written
    to the device itself: the run succeeds, no file takes the device's
    place and no unfinished file is made beside it."""
    device = "NUL" if build.windows else "/dev/null"
    with Sandbox(build) as box:
        box.put({CONF: TABLE_CSV, "tour.gpx": TOUR})
        run_and_check(box, ["tour.gpx", f"-o:{device}"], changes={
            LOG: run_log(box, "tour.gpx", device, TABLE_LISTING)})
        problems = []
        if os.name == "posix" and not stat.S_ISCHR(
                os.stat("/dev/null").st_mode):
            problems.append("/dev/null is no device any more")
        left = [name for name in os.listdir("/dev")
                if UNFINISHED.search(name)]
        if left:
            problems.append(f"unfinished files in /dev: {left}")
        fail_if(problems)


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
