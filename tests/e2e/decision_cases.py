"""End-to-end cases of the runs whose outcome the project decided: input and
output naming one file, read errors and exhausted memory."""

import resource

from e2e_support import (ABSENT, CONF, DIR, LOG, TABLE, Case, Hardlink,
                         Sandbox, Skip, Symlink, collector, report,
                         run_and_check, run_log)

CASES = []
code_case = collector(CASES)

VERSION_CSV = b"#Version;2\r\nFlag;Meeting point\r\nCampground;Camping\r\n"
VERSION = (2, ";")
IN_GPX = b"<gpx>\r\n<wpt><name>A</name><sym>Flag</sym></wpt>\r\n</gpx>\r\n"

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
CASES += [
    Case(f"same_file_{name}",
         f"An output naming the input's file {how} ends the run with the "
         "input unchanged and the run log complete.",
         ["in.gpx", f"-o:{output}"], dict({CONF: VERSION_CSV, "in.gpx": IN_GPX},
                                          **links),
         status=1, stderr=report("input and output are the same file", output),
         changes={LOG: run_log("in.gpx", output, version=VERSION,
                               listing=TABLE)})
    for name, how, output, links in SAME_FILE
]

# A read error is no end of the file. POSIX opens a directory and fails to
# read it; Windows fails to open it. Either way the run ends with a report.
CASES += [
    Case("input_is_a_directory",
         "An input that is a directory ends the run with \"IO-Error with "
         "file\" instead of passing for an empty file, before the output is "
         "opened.",
         ["folder.gpx"], {CONF: VERSION_CSV, "folder.gpx": DIR}, status=1,
         stderr=lambda box: report("IO-Error with file",
                                   box.build.directory_failure()),
         changes={
             LOG: run_log("folder.gpx", "folder_tnw.gpx", version=VERSION,
                          listing=TABLE),
         }),
    Case("translation_file_is_a_directory",
         "A translation file that is a directory ends the run with \"Can't "
         "read\" instead of passing for an empty table.",
         ["in.gpx"], {CONF: DIR, "in.gpx": IN_GPX}, status=1,
         stderr=lambda box: report("Can't read", box.default_conf,
                                   box.build.directory_failure()),
         changes={LOG: run_log("in.gpx", "in_tnw.gpx")}),
]

# The address space the tool may use in the memory case, and the size of the
# lines that fill it.
MEMORY_LIMIT = 64 << 20
FILLER_LINE = b"x" * ((4 << 20) - 1) + b"\n"
SANITIZER_MARKS = (b"__asan_init", b"__msan_init", b"__tsan_init",
                   b"__hwasan_init")


@code_case
def memory_exhausted(build):
    """A waypoint that never closes gathers the input until memory runs out:
    "not enough memory", the run log complete and the output holding what
    was written before."""
    build.require_native("the address-space limit is set on a POSIX process")
    build.require_unwrapped("the address-space limit would bind the wrapper")
    program = build.tool.read_bytes()
    if any(mark in program for mark in SANITIZER_MARKS):
        raise Skip("a sanitizer reserves more address space than the limit")

    def limit_memory():
        resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))

    with Sandbox(build) as box:
        head = b"<?xml version='1.0'?>\n<gpx>\n  <wpt lat='1' lon='2'>\n"
        box.put({CONF: VERSION_CSV})
        with open(box.path("big.gpx"), "wb") as big:
            big.write(head)
            for _ in range(MEMORY_LIMIT // len(FILLER_LINE) + 4):
                big.write(FILLER_LINE)
        run_and_check(box, ["big.gpx"], status=1,
                      stderr=report("not enough memory"),
                      changes={
                          "big_tnw.gpx": b"<?xml version='1.0'?>\r\n<gpx>\r\n  ",
                          LOG: run_log("big.gpx", "big_tnw.gpx",
                                       version=VERSION, listing=TABLE),
                      },
                      preexec_fn=limit_memory, timeout=box.timeout(60))

