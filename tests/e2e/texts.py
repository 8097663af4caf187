"""The tool's texts and the small files the cases start from: the usage
text, the report, the run log and the changes of a complete run; the
fixtures, the tables, TOUR, the long inputs and the earlier outputs."""

import os
import posixpath
from pathlib import Path

from sandbox import LOG
from tool_constants import READ_CHUNK, WRITE_BUFFER

HERE = Path(__file__).resolve().parent
FIXTURES = HERE / "fixtures"
# The folder of the GPX corpus, as the build names it; run_e2e.py sets it
# from its command line before it loads the cases.
CORPUS = None

# The tool's version, which its banner shows; run_e2e.py sets it from its
# command line.
VERSION = None

# The translation tables that ship with the program.
SHIPPED_TABLES = HERE.parent.parent / "data"


# ---- Texts of the tool ----


def usage_document(box, name):
    """The path by which the usage text of the program in `box` names the
    document `name`: in the build's document folder, seen from the
    program's folder, whose names each "../" takes off; the name alone
    where the build has no such folder, and a web page as it is."""
    folder = box.build.document_folder
    if not folder or "://" in name:
        return name
    return posixpath.normpath(
        posixpath.join(str(box.program.parent), folder, name))


def usage_text(box):
    """The banner, licence notice and usage text of the program in `box`,
    ending with its empty line."""
    build = box.build
    return (
        "Tarnwick Vers.:" + VERSION + "\n"
        "\n"
        "Copyright (c) 2026 The tarnwick developers\n"
        "Free software under the MIT License; see the file " +
        usage_document(box, build.licence_file) + ".\n"
        "It comes with absolutely no warranty.\n"
        "usage: tarnwick [infile] [-i:infile] [-o:outfile] "
        "[-c:configurationfile]\n"
        "This program adds the name of a waypoint symbol to the waypoint "
        "name\n"
        "You need to provide at least the path of the original file,\n"
        "either with or without '-i:'\n"
        "If you do not provide a outputfile a '_tnw' will be added to the "
        "infilename.\n"
        "If you do not provide a configurationfile, tarnwick.csv will be "
        "used\n"
        "this way you can just drop the infile on the program\n"
        "For more information see the readme.pdf provided\n"
        "Weitere Informationen auf Deutsch: <" +
        usage_document(box, build.german_manual) + ">\n"
        "example 1: tarnwick example.gpx\n"
        "     example.gpx will be transformed into example_tnw.gpx using "
        "tarnwick.csv\n"
        "example 2: tarnwick -i:example.gpx -o:output.gpx -c:my.csv\n"
        "     example.gpx will be transformed into output.gpx using my.csv\n"
        "\n"
    ).encode()


def report(message, detail1="", detail2=""):
    """A report of fatal_error with its prompt, as console bytes."""
    return (f"{message} {detail1} {detail2}\nPress Return to exit\n").encode()


# The prompt after a report, at which the tool waits for Return.
PROMPT = b"Press Return to exit"


def to_bytes(text):
    return text if isinstance(text, bytes) else os.fsencode(text)


def run_log(box, input_path, output_path, rest=b"", conf=None):
    """The run log of a run in `box` on these paths: the parameter lines, then
    `rest`, the lines that follow them. `conf` is the translation file's path
    as the run log shows it; None is the default beside the program."""
    if conf is None:
        conf = box.default_conf
    return (b"Parameter: Input:  " + to_bytes(input_path) + b"\r\n" +
            b"           Output: " + to_bytes(output_path) + b"\r\n" +
            b"           Conf:   " + to_bytes(conf) + b"\r\n" + rest)


def fixture(name):
    return (FIXTURES / name).read_bytes()


# ---- The small files the cases start from ----

# The table of the worked examples, and the lines a complete run with it
# adds to the run log after the parameter lines.
TABLE_CSV = fixture("worked_examples.csv")
TABLE_LISTING = (b"Translation:\r\n"
                 b"0 : Flag -> Meeting point\r\n"
                 b"1 : Campground -> Camping\r\n")
# The same table with a version line, and the lines a complete run with it
# adds to the run log.
VERSION_CSV = b"#Version;2\r\nFlag;Meeting point\r\nCampground;Camping\r\n"
VERSION_LINES = b"Version:2\r\nSeparator: ;\r\n"
VERSION_LISTING = VERSION_LINES + TABLE_LISTING

# One waypoint on a line of its own, with LF line ends, and its edited copy.
TOUR = (b"<gpx>\n<wpt lat='1' lon='2'><name>A</name><sym>Flag</sym></wpt>\n"
        b"</gpx>\n")
TOUR_TNW = (b"<gpx>\r\n<wpt lat='1' lon='2'><name>Meeting point / A</name>"
            b"<sym>Flag</sym></wpt>\r\n</gpx>\r\n")

# A translation file where a run must not look for its own.
DECOY_CSV = b"Flag,Not this one\r\n"

# The run log and an output of an earlier run.
OLD_LOG = b"Parameter: Input:  earlier.gpx\r\n"
EARLIER_OUTPUT = b"<gpx>an earlier output</gpx>\r\n"
# An earlier output longer than the output of any short input, whose every
# line differs.
LONG_EARLIER_OUTPUT = b"".join(
    b"<gpx>an earlier output, line %d</gpx>\r\n" % i for i in range(20000))

# A waypoint on a line of its own, as TOUR has it.
WAYPOINT = b"<wpt lat='1' lon='2'><name>A</name><sym>Flag</sym></wpt>\n"
# The start of a long input that a case feeds through a named pipe, and its
# end. Its reads from the pipe wait for whole chunks, so the start is twice
# as long as a read chunk and a write buffer together: while the tool waits
# for the rest, it has handed a buffer of its output or more to the
# unfinished file, whatever the pipe holds unread.
LONG_WAYPOINTS = 2 * (READ_CHUNK + WRITE_BUFFER) // len(WAYPOINT)
LONG_START = b"<gpx>\n" + WAYPOINT * LONG_WAYPOINTS
LONG_END = b"</gpx>\n"


def long_output(name):
    """The long input as the tool writes it with a table that gives Flag
    the name `name`."""
    line = (b"<wpt lat='1' lon='2'><name>" + name + b" / A</name>"
            b"<sym>Flag</sym></wpt>\r\n")
    return b"<gpx>\r\n" + line * LONG_WAYPOINTS + b"</gpx>\r\n"


# The long input as the tool writes it with TABLE_CSV.
LONG_TNW = long_output(b"Meeting point")


def complete_run(box, input_path, output_path, conf=None, output=TOUR_TNW,
                 listing=TABLE_LISTING):
    """The changes of a complete run in `box`: the output file written and
    the run log with every line, `listing` after the parameter lines."""
    return {
        os.path.normpath(output_path): output,
        LOG: run_log(box, input_path, output_path, listing, conf),
    }
