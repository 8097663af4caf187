"""End-to-end cases of the runs whose outcome the project decided: two of a
run's files naming one file, read errors and exhausted memory."""

import resource
import subprocess

from harness import Case, CaseFailure, Skip, collector
from sandbox import CONF, DIR, LOG, Hardlink, Sandbox, Symlink, run_and_check
from texts import (EARLIER_OUTPUT, OLD_LOG, TOUR, VERSION_CSV,
                   VERSION_LISTING, report, run_log)

CASES = []
case = collector(CASES)

# The output names the input's own file, by its name or another way; the
# input must come out unchanged.
SAME_FILE = [
    ("same_name", "by the same name", "in.gpx", {}),
    ("other_spelling", "spelt another way", "./in.gpx", {}),
    ("symbolic_link", "through a symbolic link", "link.gpx",
     {"link.gpx": Symlink("in.gpx")}),
    ("hard_link", "through a hard link", "hard.gpx",
     {"hard.gpx": Hardlink("in.gpx")}),
]


def same_file(name, how, output, links):
    def check(build):
        with Sandbox(build) as box:
            box.put({CONF: VERSION_CSV, "in.gpx": TOUR})
            box.put(links)
            run_and_check(box, ["in.gpx", f"-o:{output}"], status=1,
                          stderr=report("input and output are the same file",
                                        output),
                          changes={LOG: run_log(box, "in.gpx", output,
                                                VERSION_LISTING)})

    return Case(f"same_file_{name}",
                f"An output naming the input's file {how} ends the run with "
                "the input unchanged and the run log complete.", check)


CASES += [same_file(*row) for row in SAME_FILE]

# A run's files never overlap. Each row: what the path names, the file it
# names (None: the program), the option that names it ("": a bare input
# path), the report, whose first detail is the path given, and whether the
# run log was written before the check.
OVERLAPS = [
    ("output_is_translation_file", "tarnwick.csv", "-o:",
     "output and translation file are the same file", True),
    ("output_is_run_log", "tarnwick.log", "-o:",
     "output and run log are the same file", True),
    ("output_is_program", None, "-o:",
     "output and program are the same file", True),
    ("input_is_run_log", "tarnwick.log", "",
     "input and run log are the same file", False),
    ("translation_file_is_run_log", "tarnwick.log", "-c:",
     "translation file and run log are the same file", False),
]
# The spellings of a file beside the program, bin/NAME: as the tool builds
# it, relative to the current directory, through "..", a symbolic link, a
# hard link, and under Wine in other case.
SPELLINGS = ["as_built", "relative", "through_parent", "symbolic_link",
             "hard_link", "other_case"]


def spell(box, name, spelling):
    """The path of bin/NAME spelt as `spelling` says, with the files it
    needs."""
    separator = box.build.separator
    if spelling == "as_built":
        return box.beside_program(name), {}
    if spelling == "relative":
        return f"bin{separator}{name}", {}
    if spelling == "through_parent":
        return separator.join(["bin", "..", "bin", name]), {}
    if spelling == "symbolic_link":
        return f"link-{name}", {f"link-{name}": Symlink(f"bin/{name}")}
    if spelling == "hard_link":
        return f"hard-{name}", {f"hard-{name}": Hardlink(f"bin/{name}")}
    if not box.build.windows:
        raise Skip("only Windows compares names without case")
    return f"BIN{separator}{name.upper()}", {}


def overlap_case(kind, name, option, message, log_written, spelling):
    def check(build):
        with Sandbox(build) as box:
            file_name = name or box.program.name
            box.put({CONF: VERSION_CSV, "in.gpx": TOUR, LOG: OLD_LOG})
            path, links = spell(box, file_name, spelling)
            box.put(links)
            args = ["in.gpx", option + path] if option else [path]
            changes = {}
            if log_written:
                changes[LOG] = run_log(box, "in.gpx", path, VERSION_LISTING)
                if spelling == "hard_link" and name == "tarnwick.log":
                    changes[f"hard-{name}"] = changes[LOG]
            run_and_check(box, args, status=1, stderr=report(message, path),
                          changes=changes)
            if box.program.read_bytes() != build.tool.read_bytes():
                raise CaseFailure("the program was replaced")

    what = name or "the program"
    return Case(f"{kind}_{spelling}",
                f"A run whose {kind.split('_is_')[0].replace('_', ' ')} "
                f"names {what} ({spelling.replace('_', ' ')}) ends with "
                f"\"{message}\" and leaves that file as it was.", check)


CASES += [overlap_case(*row, spelling) for row in OVERLAPS
          for spelling in SPELLINGS]

# The run log of a first run, which no file is until the run opens it, is
# neither its table nor its input. Each row: what names the log, the option
# that names it ("": a bare input path), the report.
FIRST_LOG_OVERLAPS = [
    ("translation_file", "-c:",
     "translation file and run log are the same file"),
    ("input", "", "input and run log are the same file"),
]


def first_log_overlap(kind, option, message):
    def check(build):
        with Sandbox(build) as box:
            box.put({CONF: VERSION_CSV, "in.gpx": TOUR})
            path = box.beside_program("tarnwick.log")
            args = ["in.gpx", option + path] if option else [path]
            run_and_check(box, args, status=1, stderr=report(message, path),
                          changes={LOG: b""})

    return Case(f"{kind}_is_the_log_of_a_first_run",
                f"A {kind.replace('_', ' ')} that names the run log of a "
                f"first run, no file before the run, ends with \"{message}\" "
                "before the run reads it; the new log stays empty.", check)


CASES += [first_log_overlap(*row) for row in FIRST_LOG_OVERLAPS]

# A read error is no end of the file. POSIX opens a directory and fails to
# read it; Windows fails to open it. Either way the run ends with a report.

@case
def input_is_a_directory(build):
    """An input that is a directory ends the run with "IO-Error with file"
    and its path instead of passing for an empty file, before the output is
    opened."""
    with Sandbox(build) as box:
        box.put({CONF: VERSION_CSV, "folder.gpx": DIR})
        run_and_check(box, ["folder.gpx"], status=1,
                      stderr=report("IO-Error with file",
                                    build.directory_failure(), "folder.gpx"),
                      changes={LOG: run_log(box, "folder.gpx",
                                            "folder_tnw.gpx",
                                            VERSION_LISTING)})


@case
def translation_file_is_a_directory(build):
    """A translation file that is a directory ends the run with "Can't read"
    instead of passing for an empty table."""
    with Sandbox(build) as box:
        box.put({CONF: DIR, "in.gpx": TOUR})
        run_and_check(box, ["in.gpx"], status=1,
                      stderr=report("Can't read", box.default_conf,
                                    build.directory_failure()),
                      changes={LOG: run_log(box, "in.gpx", "in_tnw.gpx")})


# The address space the tool may use in the memory case, and the size of the
# lines that fill it.
MEMORY_LIMIT = 64 << 20
FILLER_LINE = b"x" * ((4 << 20) - 1) + b"\n"
SANITIZER_MARKS = (b"__asan_init", b"__msan_init", b"__tsan_init",
                   b"__hwasan_init")


@case
def memory_exhausted(build):
    """A waypoint that never closes gathers the input until memory runs out:
    "not enough memory", the run log complete, the earlier output as it was
    and no unfinished file left."""
    build.require_native("the address-space limit is set on a POSIX process")
    build.require_unwrapped("the address-space limit would bind the wrapper")
    program = build.tool.read_bytes()
    if any(mark in program for mark in SANITIZER_MARKS):
        raise Skip("a sanitizer reserves more address space than the limit")
    # The limit is what makes memory run out: without it the tool gathers the
    # whole input and ends well. The case sets it for the tool alone, and says
    # so when it can't.
    hard = resource.getrlimit(resource.RLIMIT_AS)[1]
    if hard != resource.RLIM_INFINITY and hard < MEMORY_LIMIT:
        raise Skip(f"the address space is limited to {hard >> 20} MiB "
                   f"already, below the {MEMORY_LIMIT >> 20} MiB the case "
                   "sets")

    def limit_memory():
        resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))
        if resource.getrlimit(resource.RLIMIT_AS)[0] != MEMORY_LIMIT:
            raise OSError("the address-space limit did not take hold")

    with Sandbox(build) as box:
        head = b"<?xml version='1.0'?>\n<gpx>\n  <wpt lat='1' lon='2'>\n"
        box.put({CONF: VERSION_CSV, "big_tnw.gpx": EARLIER_OUTPUT})
        with open(box.path("big.gpx"), "wb") as big:
            big.write(head)
            for _ in range(MEMORY_LIMIT // len(FILLER_LINE) + 4):
                big.write(FILLER_LINE)
        try:
            run_and_check(
                box, ["big.gpx"], status=1,
                stderr=report("not enough memory"),
                changes={LOG: run_log(box, "big.gpx", "big_tnw.gpx",
                                      VERSION_LISTING)},
                preexec_fn=limit_memory, timeout=box.timeout(60))
        except (OSError, subprocess.SubprocessError) as error:
            raise CaseFailure("the tool could not be started under a "
                              f"{MEMORY_LIMIT >> 20} MiB address-space "
                              f"limit: {error}") from None

