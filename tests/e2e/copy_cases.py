"""End-to-end cases of an output copied over the earlier file, which stays
the same file: a complete version of the output survives an interruption at
the moment the copy begins, a disk that fills, a folder without a free inode
and a copy that fails. The copy is taken where the earlier output carries an
extended attribute that a new file would lack. The native cases catch the
copy with strace, which delays its first system call, so that the moment is
certain."""

import os
import shutil
import signal
import stat
import tempfile

from harness import Case, CaseFailure, Skip, collector
from privileges import mounted, small_file_system
from running import Running, unfinished_files
from sandbox import (CONF, DIR, LOG, Sandbox, expect_run, expect_tree, fail_if,
                     give_extended_attribute)
from texts import (LONG_EARLIER_OUTPUT, TABLE_CSV, TABLE_LISTING, WAYPOINT,
                   complete_run, report, run_log)

CASES = []
case = collector(CASES)

# An input long enough that its output takes a while to copy, and its
# output with the table of the worked examples.
BIG_WAYPOINTS = (16 << 20) // len(WAYPOINT)
BIG_INPUT = b"<gpx>\n" + WAYPOINT * BIG_WAYPOINTS + b"</gpx>\n"
BIG_OUTPUT = (b"<gpx>\r\n" +
              b"<wpt lat='1' lon='2'><name>Meeting point / A</name>"
              b"<sym>Flag</sym></wpt>\r\n" * BIG_WAYPOINTS + b"</gpx>\r\n")
# An earlier output longer than BIG_OUTPUT, so that the copy has to cut it.
BIG_EARLIER_OUTPUT = LONG_EARLIER_OUTPUT * (2 * len(BIG_OUTPUT) //
                                            len(LONG_EARLIER_OUTPUT))
# The system calls that copy the output over the earlier file: the kernel's
# copy, and the writes of the copy where the kernel doesn't copy.
COPY_CALLS = ["copy_file_range", "pwrite64"]
# How long strace holds the first of them, in microseconds: ample time for
# the case to see the earlier file change and to act.
COPY_DELAY = 1_000_000


class Traced:
    """The command that runs the tool in `box` with `args` under strace,
    which applies `injections` (the arguments of its -e inject=) to `calls`,
    by default the copy's system calls, writing its own trace into a folder
    outside the sandbox."""

    def __init__(self, box, args, injections, calls=COPY_CALLS):
        box.build.require_native("strace traces a native program")
        box.build.require_unwrapped("strace traces the tool, not a wrapper")
        strace = shutil.which("strace")
        if strace is None:
            raise Skip("strace is not installed")
        self.folder = tempfile.TemporaryDirectory(prefix="tarnwick-trace-")
        # The leak checker of a sanitized build can't run under a tracer.
        options = os.environ.get("ASAN_OPTIONS", "")
        self.command = ["env", f"ASAN_OPTIONS={options}:detect_leaks=0",
                        strace, "-f", "-o",
                        os.path.join(self.folder.name, "trace"),
                        "-e", "trace=" + ",".join(calls)]
        for injection in injections:
            self.command += ["-e", "inject=" + injection]
        self.command += box.command(args)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.folder.cleanup()
        return False


def tool_process(run):
    """The process id of the tool that strace, started by `run`, runs: the
    descendant of strace that runs the sandbox's program."""
    program = str(run.box.program)
    while True:
        run.expect_running(float("inf"), "before it started the tool")
        for process in descendants(run.tool.pid):
            try:
                if os.readlink(f"/proc/{process}/exe") == program:
                    return process
            except OSError:
                pass


def descendants(process):
    """The process ids of the children of `process`, theirs and so on."""
    found = []
    try:
        with open(f"/proc/{process}/task/{process}/children") as listed:
            children = [int(child) for child in listed.read().split()]
    except OSError:
        return found
    for child in children:
        found += [child] + descendants(child)
    return found


def starts_with(path, data):
    """A condition: the file at `path` begins with the bytes `data`."""
    def holds():
        with open(path, "rb") as file:
            return file.read(len(data)) == data
    return holds


def interrupted_as_the_copy_begins(name, how):
    def check(build):
        with Sandbox(build) as box:
            box.put({CONF: TABLE_CSV, "tour.gpx": BIG_INPUT,
                     "tour_tnw.gpx": BIG_EARLIER_OUTPUT})
            output = box.path("tour_tnw.gpx")
            give_extended_attribute(output)
            before = box.snapshot()
            delays = [f"{call}:delay_exit={COPY_DELAY}:when=1"
                      for call in COPY_CALLS]
            with (Traced(box, ["tour.gpx"], delays) as traced,
                  Running(box, [], command=traced.command) as run):
                tool = tool_process(run)
                run.wait_until(starts_with(output, BIG_OUTPUT[:4096]),
                               "the copy began")
                os.kill(tool, how)
                result = run.finish()
            fail_if(expect_run(result, -how, b"") +
                    expect_tree(before, box.snapshot(), complete_run(
                        box, "tour.gpx", "tour_tnw.gpx", output=BIG_OUTPUT)))

    return Case(f"interrupted_as_the_copy_begins_{name}",
                f"{name} at the moment the output's copy over the earlier "
                "file has begun takes effect once the copy is done: the "
                "earlier file holds the complete output, no unfinished file "
                "is left, and the run ends as the signal ends it.", check)


CASES += [interrupted_as_the_copy_begins(name, how)
          for name, how in [("SIGINT", signal.SIGINT),
                            ("SIGTERM", signal.SIGTERM),
                            ("SIGHUP", signal.SIGHUP)]]


# The refusals of a rename over an earlier file although its folder took the
# unfinished file: a sticky folder or an ACL (EPERM, EACCES), a mount point
# (EBUSY), another file system (EXDEV).
REFUSED_RENAMES = ["EACCES", "EPERM", "EBUSY", "EXDEV"]


@case
def refused_rename_leads_to_the_copy(build):
    """A rename of the complete output over the earlier file that the system
    refuses (strace makes it fail with each refusal) has the output copied
    over the earlier file instead: status 0, the complete output in the
    earlier file, which stays the same file, and no unfinished file left."""
    problems = []
    for refusal in REFUSED_RENAMES:
        with Sandbox(build) as box:
            box.put({CONF: TABLE_CSV, "tour.gpx": WAYPOINT,
                     "tour_tnw.gpx": LONG_EARLIER_OUTPUT})
            before = box.snapshot()
            earlier = os.stat(box.path("tour_tnw.gpx")).st_ino
            renames = ["rename", "renameat", "renameat2"]
            with Traced(box, ["tour.gpx"],
                        [",".join(renames) + f":error={refusal}"],
                        calls=renames) as traced:
                result = box.run([], command=traced.command)
            found = expect_run(result, 0, b"")
            found += expect_tree(before, box.snapshot(), complete_run(
                box, "tour.gpx", "tour_tnw.gpx",
                output=b"<wpt lat='1' lon='2'><name>Meeting point / A</name>"
                       b"<sym>Flag</sym></wpt>\r\n"))
            if os.stat(box.path("tour_tnw.gpx")).st_ino != earlier:
                found.append("the output is not the earlier file")
            problems += [f"{refusal}: {problem}" for problem in found]
    fail_if(problems)


@case
def copy_that_fails_keeps_the_complete_output(build):
    """A copy over the earlier file that fails once it has begun (strace
    makes its writes fail) ends the run with "IO-Error with file",
    "ios::badbit set" and the unfinished file, which is kept: it holds the
    complete output, with the earlier file's bits."""
    with Sandbox(build) as box:
        box.put({CONF: TABLE_CSV, "tour.gpx": BIG_INPUT,
                 "tour_tnw.gpx": LONG_EARLIER_OUTPUT})
        output = box.path("tour_tnw.gpx")
        os.chmod(output, 0o640)
        give_extended_attribute(output)
        before = box.snapshot()
        failures = [f"{call}:error=EIO" for call in COPY_CALLS]
        with Traced(box, ["tour.gpx"], failures) as traced:
            result = box.run([], command=traced.command)
        kept = list(unfinished_files(box))
        if len(kept) != 1:
            raise CaseFailure(f"unfinished files left: {kept}")
        problems = expect_run(result, 1, report("IO-Error with file",
                                                "ios::badbit set", kept[0]))
        problems += expect_tree(before, box.snapshot(), {
            kept[0]: BIG_OUTPUT,
            LOG: run_log(box, "tour.gpx", "tour_tnw.gpx", TABLE_LISTING)})
        mode = stat.S_IMODE(os.stat(box.path(kept[0])).st_mode)
        if mode != 0o640:
            problems.append(f"the kept output has the bits {oct(mode)}")
        fail_if(problems)


@case
def disk_fills_before_the_copy(build):
    """A disk that has room for the complete unfinished file but not for
    the output over the earlier file (a small file system) ends the run
    with "IO-Error with file", "ios::badbit set" and the output before a
    byte of the earlier file is overwritten: it stays as it was, and no
    unfinished file is left."""
    build.require_native("wine copies over a file only that another "
                         "Windows program holds open")
    with Sandbox(build) as box:
        earlier = LONG_EARLIER_OUTPUT[:300 << 10]
        input_data = b"<gpx>\n" + WAYPOINT * ((1 << 20) // len(WAYPOINT))
        box.put({CONF: TABLE_CSV, "disk": DIR, "tour.gpx": input_data})
        # Room for the unfinished file and the earlier one, not for the
        # earlier one grown to the output's length besides.
        room = (1 << 20) * 9 // 5
        with small_file_system(box.path("disk"), f"{room >> 10}k"):
            box.put({"disk/tour_tnw.gpx": earlier})
            give_extended_attribute(box.path("disk/tour_tnw.gpx"))
            before = box.snapshot()
            result = box.run(["tour.gpx", "-o:disk/tour_tnw.gpx"])
            fail_if(expect_run(result, 1, report("IO-Error with file",
                                                 "ios::badbit set",
                                                 "disk/tour_tnw.gpx")) +
                    expect_tree(before, box.snapshot(), {
                        LOG: run_log(box, "tour.gpx", "disk/tour_tnw.gpx",
                                     TABLE_LISTING)}))


@case
def folder_without_a_free_inode(build):
    """A folder whose file system has no free inode for the unfinished file
    fails the output's opening: "IO-Error with file", "ios::failbit set"
    and the output; the earlier output is not written in place but stays as
    it was."""
    with Sandbox(build) as box:
        box.put({CONF: TABLE_CSV, "tour.gpx": WAYPOINT, "disk": DIR})
        # The folder itself and the earlier output take the two inodes.
        with mounted_inodes(box.path("disk"), 2):
            box.put({"disk/tour_tnw.gpx": LONG_EARLIER_OUTPUT})
            before = box.snapshot()
            output = f"disk{build.separator}tour_tnw.gpx"
            result = box.run(["tour.gpx", f"-o:{output}"])
            fail_if(expect_run(result, 1, report("IO-Error with file",
                                                 "ios::failbit set",
                                                 output)) +
                    expect_tree(before, box.snapshot(), {
                        LOG: run_log(box, "tour.gpx", output,
                                     TABLE_LISTING)}))


def mounted_inodes(mount_point, inodes):
    """A small file system of `inodes` inodes on `mount_point`."""
    return mounted(mount_point, "-t", "tmpfs", "-o",
                   f"size=4m,nr_inodes={inodes}", "tarnwick-e2e",
                   what="a file system with few inodes")
