"""End-to-end cases of whole runs: every way a run can end with what it
leaves behind, the worked examples, pictures as symbols, line ends and the
size of the table."""

import base64

from harness import Case, collector
from privileges import own_device
from sandbox import (CONF, DIR, LOG, Sandbox, expect_run, expect_tree,
                     fail_if, run_and_check)
from texts import (LONG_EARLIER_OUTPUT, TABLE_CSV, TOUR, TOUR_TNW,
                   VERSION_CSV, VERSION_LISTING, complete_run, fixture,
                   report, run_log)
from tool_constants import MAX_TRANSLATIONS, WRITE_BUFFER

CASES = []
case = collector(CASES)


def io_error(failure_text, path):
    return report("IO-Error with file", failure_text, path)


def full_log(box, output_path="tour_tnw.gpx"):
    """The run log of a run on tour.gpx that got past the translation
    listing of VERSION_CSV."""
    return run_log(box, "tour.gpx", output_path, VERSION_LISTING)


# How a run ends, and what it leaves behind.


@case
def translation_file_missing(build):
    """A missing translation file gives "Can't read" with its path; the run
    log holds the parameter lines and no output is created."""
    with Sandbox(build) as box:
        box.put({"tour.gpx": TOUR})
        run_and_check(box, ["tour.gpx"], status=1,
                      stderr=report("Can't read", box.default_conf,
                                    "ios::failbit set"),
                      changes={LOG: run_log(box, "tour.gpx", "tour_tnw.gpx")})


@case
def version_too_high(build):
    """A translation file of version 3 ends the run with the version report;
    the run log holds the parameter lines only."""
    with Sandbox(build) as box:
        box.put({CONF: b"#Version 3\r\nFlag,Meeting point\r\n",
                 "tour.gpx": TOUR})
        run_and_check(box, ["tour.gpx"], status=1,
                      stderr=report("the csv-file has a version higher than "
                                    "this program, please update"),
                      changes={LOG: run_log(box, "tour.gpx", "tour_tnw.gpx")})


@case
def input_missing(build):
    """A missing input gives "IO-Error with file"; a file at the output path
    keeps its content and the run log is complete."""
    with Sandbox(build) as box:
        box.put({CONF: VERSION_CSV, "tour_tnw.gpx": LONG_EARLIER_OUTPUT})
        run_and_check(box, ["tour.gpx"], status=1,
                      stderr=io_error("ios::failbit set", "tour.gpx"),
                      changes={LOG: full_log(box)})


@case
def output_directory_missing(build):
    """An output path in a directory that doesn't exist gives "IO-Error with
    file", and no directory is made."""
    with Sandbox(build) as box:
        box.put({CONF: VERSION_CSV, "tour.gpx": TOUR})
        run_and_check(box, ["tour.gpx", "-o:nowhere/out.gpx"], status=1,
                      stderr=io_error("ios::failbit set", "nowhere/out.gpx"),
                      changes={LOG: full_log(box, "nowhere/out.gpx")})


@case
def output_is_a_directory(build):
    """An output path naming a directory can't be opened for writing."""
    with Sandbox(build) as box:
        box.put({CONF: VERSION_CSV, "tour.gpx": TOUR, "outdir": DIR})
        run_and_check(box, ["tour.gpx", "-o:outdir"], status=1,
                      stderr=io_error("ios::failbit set", "outdir"),
                      changes={LOG: full_log(box, "outdir")})


# The file that "IO-Error with file" names is the one whose stream failed,
# as the run holds its path: spelled as it was given, blanks and letters
# beyond ASCII kept. Each row: what it shows, the arguments, the paths the
# run log records (input, output) and the file named.
NAMED_FILES = [
    ("a missing input through a roundabout path", ["./sub/../missing.gpx"],
     "./sub/../missing.gpx", "./sub/../missing_tnw.gpx",
     "./sub/../missing.gpx"),
    ("a missing input with blanks and umlauts", ["Tour M\u00e4rz.gpx"],
     "Tour M\u00e4rz.gpx", "Tour M\u00e4rz_tnw.gpx", "Tour M\u00e4rz.gpx"),
    ("an output in a folder that isn't there",
     ["tour.gpx", "-o", "kein Ordner/\u00dcbersicht.gpx"], "tour.gpx",
     "kein Ordner/\u00dcbersicht.gpx", "kein Ordner/\u00dcbersicht.gpx"),
]


@case
def io_error_names_the_file_as_given(build):
    """"IO-Error with file" names, after its failure text, the file whose
    stream failed, spelled as the command line gave it; nothing but the run
    log changes."""
    problems = []
    for what, args, input_path, output_path, named in NAMED_FILES:
        with Sandbox(build) as box:
            box.put({CONF: VERSION_CSV, "tour.gpx": TOUR, "sub": DIR})
            before = box.snapshot()
            result = box.run(args)
            found = expect_run(result, 1, io_error("ios::failbit set", named))
            found += expect_tree(before, box.snapshot(), {
                LOG: run_log(box, input_path, output_path, VERSION_LISTING)})
            problems += [f"{what}: {problem}" for problem in found]
    fail_if(problems)


@case
def log_location_unwritable(build):
    """A run log that can't be written is no failure: the run completes
    silently with its output."""
    with Sandbox(build) as box:
        box.put({CONF: TABLE_CSV, "tour.gpx": TOUR, LOG: DIR})
        run_and_check(box, ["tour.gpx"], changes={"tour_tnw.gpx": TOUR_TNW})


def copied(name, doc, data, output, files=None):
    """A complete run on tour.gpx holding `data`, with the table of the
    examples, which writes `output`."""

    def check(build):
        with Sandbox(build) as box:
            box.put({CONF: TABLE_CSV, "tour.gpx": data})
            box.put(files or {})
            run_and_check(box, ["tour.gpx"], changes=complete_run(
                box, "tour.gpx", "tour_tnw.gpx", output=output))

    return Case(name, doc, check)


CASES += [
    copied("empty_input", "An empty input gives an empty output.", b"", b""),
    copied("existing_output_written_anew",
           "An existing, longer file at the output path is emptied and "
           "written anew.", TOUR, TOUR_TNW,
           files={"tour_tnw.gpx": LONG_EARLIER_OUTPUT}),
]

# A waypoint file saved as UTF-16 or UTF-32, with either byte order, with a
# byte order mark or beginning with "<" without one, is refused before the
# output is opened; one whose first bytes only resemble such a start is
# copied.
WIDE_TOUR = "<gpx>\n<wpt><name>A</name><sym>Flag</sym></wpt>\n</gpx>\n"
WIDE_INPUTS = [
    ("UTF-16", "little_endian", b"\xff\xfe" + WIDE_TOUR.encode("utf-16-le")),
    ("UTF-16", "big_endian", b"\xfe\xff" + WIDE_TOUR.encode("utf-16-be")),
    ("UTF-16", "little_endian_alone", b"\xff\xfe"),
    ("UTF-16", "little_endian_without_mark", WIDE_TOUR.encode("utf-16-le")),
    ("UTF-16", "big_endian_without_mark", WIDE_TOUR.encode("utf-16-be")),
    ("UTF-32", "little_endian",
     b"\xff\xfe\0\0" + WIDE_TOUR.encode("utf-32-le")),
    ("UTF-32", "big_endian",
     b"\0\0\xfe\xff" + WIDE_TOUR.encode("utf-32-be")),
    ("UTF-32", "little_endian_without_mark", WIDE_TOUR.encode("utf-32-le")),
    ("UTF-32", "big_endian_without_mark", WIDE_TOUR.encode("utf-32-be")),
]


def wide_input(encoding, name, data):
    def check(build):
        with Sandbox(build) as box:
            box.put({CONF: VERSION_CSV, "tour.gpx": data,
                     "tour_tnw.gpx": LONG_EARLIER_OUTPUT})
            run_and_check(box, ["tour.gpx"], status=1,
                          stderr=report(f"the waypoint file is {encoding}, "
                                        "save it as UTF-8", "tour.gpx"),
                          changes={LOG: full_log(box)})

    form = name.replace("_", " ")
    start = ("without a byte order mark" if form.endswith("without mark")
             else "with its byte order mark")
    form = form.replace(" without mark", "")
    return Case(f"{encoding.replace('-', '').lower()}_input_{name}",
                f"A waypoint file in {form} {encoding}, {start}, ends the "
                f"run with the {encoding} report and its path; the earlier "
                "output stays as it was and the run log is complete.", check)


CASES += [wide_input(*row) for row in WIDE_INPUTS]
CASES += [
    copied(f"utf16_mark_resembled_{name}",
           "A waypoint file whose first bytes only resemble a UTF-16 byte "
           "order mark is copied as any other.", data, output)
    for name, data, output in [
        ("one_byte", b"\xff\n<gpx/>\n", b"\xff\r\n<gpx/>\r\n"),
        ("swapped_with_a_line_end", b"\xfe\n\xff\n", b"\xfe\r\n\xff\r\n"),
        ("utf8_mark", b"\xef\xbb\xbf<gpx/>\n", b"\xef\xbb\xbf<gpx/>\r\n"),
    ]
]
CASES += [
    copied(f"nul_bytes_{name}",
           "A waypoint file of 8-bit text that holds NUL bytes only behind "
           "its first bytes is no wide encoding: it is copied as any other.",
           data, output)
    for name, data, output in [
        ("behind_a_tag", b"<gpx>\0\0\0<\n\0<\0\n",
         b"<gpx>\0\0\0<\r\n\0<\0\r\n"),
        ("behind_a_line_end", b"\n\0\0\0<\n<\0\n",
         b"\r\n\0\0\0<\r\n<\0\r\n"),
    ]
]

# A disk that fills: the output is the full device. A short output fails
# when it is flushed, a long one, two write buffers, while it is written.
OUTSIDE_LINE = b"<!-- a line outside waypoints -->\n"
LONG_INPUT = b"<gpx>\n" + OUTSIDE_LINE * (2 * WRITE_BUFFER // len(OUTSIDE_LINE))


def write_fails(name, data):
    def check(build):
        build.require_native("the full device is a Linux device")
        with Sandbox(build) as box:
            box.put({CONF: VERSION_CSV, "tour.gpx": data})
            own_device(box, "full", "full")
            run_and_check(box, ["tour.gpx", "-o:full"], status=1,
                          stderr=io_error("ios::badbit set", "full"),
                          changes={LOG: full_log(box, "full")})

    return Case(f"write_fails_{name}",
                f"A {name} output on a full disk gives \"IO-Error with file\" "
                "with \"ios::badbit set\"; the run log is complete.", check)


CASES += [write_fails("short", TOUR), write_fails("long", LONG_INPUT)]

# The worked examples, and a variant of the second, with the table of the
# examples.
ONE_LINE = fixture("example2_one_line.gpx").split(b"\r\n")[0]
ONE_LINE_TNW = fixture("example2_one_line_tnw.gpx").split(b"\r\n")[0]
WORKED = [
    ("usual_layout", "one element a line, with LF line ends",
     fixture("example1_usual_layout.gpx"),
     fixture("example1_usual_layout_tnw.gpx")),
    ("one_line", "several waypoints on one line after the gpx tag",
     fixture("example2_one_line.gpx"), fixture("example2_one_line_tnw.gpx")),
    ("one_line_then_empty_line",
     "several waypoints on one line, followed by one more line",
     fixture("example2_one_line.gpx") + b"\r\n",
     fixture("example2_one_line_tnw.gpx") + b"\r\n"),
    ("one_line_alone", "several waypoints on the file's only line, without "
     "a line end", ONE_LINE, ONE_LINE_TNW + b"\r\n"),
    ("one_line_alone_with_line_end",
     "several waypoints on the file's only line, with its line end",
     ONE_LINE + b"\n", ONE_LINE_TNW + b"\r\n"),
    ("no_name", "a one-line waypoint without a name",
     fixture("example3_no_name.gpx"), fixture("example3_no_name_tnw.gpx")),
]
CASES += [
    copied(f"worked_example_{name}",
           f"The worked example of {what} comes out as worked out by hand, "
           "in a complete run.", data, output)
    for name, what, data, output in WORKED
]


@case
def run_log_example(build):
    """A run with a version-1 table of two translations writes the run log
    shown as the example of its format."""
    build.require_native("these file names hold backslashes")
    with Sandbox(build) as box:
        box.put({"C:\\Tools\\tarnwick.csv": fixture("log_example.csv"),
                 "C:\\gps\\tour.gpx": b"<wpt><name>1</name>"
                                      b"<sym>Drinking Water</sym></wpt>\r\n"})
        run_and_check(box, ["C:\\gps\\tour.gpx", "-c:C:\\Tools\\tarnwick.csv"],
                      changes={
                          "C:\\gps\\tour_tnw.gpx":
                              b"<wpt><name>Water / 1</name>"
                              b"<sym>Drinking Water</sym></wpt>\r\n",
                          LOG: fixture("log_example.log")})


# Pictures that a phone app embeds as waypoints' icons: a PNG of the size of
# a real export's (7,056 characters in Base64) and a JPEG. Their waypoints
# stay as they are; a symbol that merely begins with "image/" is looked up,
# and the others are edited as always.
PNG = "image/png;base64," + base64.b64encode(
    b"\x89PNG\r\n\x1a\n" + bytes(i * 7 % 256 for i in range(5284))).decode()
JPEG = "image/jpeg;base64," + base64.b64encode(
    b"\xff\xd8\xff\xe0\x00\x10JFIF" + bytes(range(200))).decode()
PICTURES = f"""<gpx>
  <wpt lat="47.1" lon="11.1">
    <name>Hut</name>
    <sym>{PNG}</sym>
  </wpt>
  <wpt lat="47.2" lon="11.2">
    <sym>{JPEG}</sym>
  </wpt>
  <wpt lat="47.3" lon="11.3">
    <name>Lake</name>
    <sym>image/png</sym>
  </wpt>
  <wpt lat="47.4" lon="11.4">
    <name>001</name>
    <sym>Flag</sym>
  </wpt>
</gpx>
""".encode()
PICTURES_TNW = PICTURES.replace(b"<name>Lake</name>",
                                b"<name>image/png / Lake</name>").replace(
    b"<name>001</name>", b"<name>Meeting point / 001</name>").replace(
    b"\n", b"\r\n")
PICTURES_ONE_LINE = (
    f"<gpx><wpt lat='1' lon='2'><name>Hut</name><sym>{PNG}</sym></wpt>"
    f"<wpt lat='3' lon='4'><sym>{JPEG}</sym></wpt>"
    "<wpt lat='5' lon='6'><name>Lake</name><sym>image/png</sym></wpt>"
    "<wpt lat='7' lon='8'><sym>Flag</sym></wpt></gpx>").encode()
PICTURES_ONE_LINE_TNW = PICTURES_ONE_LINE.replace(
    b"<name>Lake</name>", b"<name>image/png / Lake</name>").replace(
    b"<sym>Flag</sym></wpt>",
    b"<sym>Flag</sym>\r\n<name>Meeting point</name></wpt>") + b"\r\n"
CASES += [
    copied("picture_symbols_one_element_a_line",
           "Waypoints whose symbols are embedded PNG and JPEG pictures stay "
           "as they are in a file of one element a line, and the others are "
           "edited.", PICTURES, PICTURES_TNW),
    copied("picture_symbols_on_one_line",
           "Waypoints whose symbols are embedded pictures stay as they are "
           "in a device file of one line, and the others are edited.",
           PICTURES_ONE_LINE, PICTURES_ONE_LINE_TNW),
]

# Line ends: every line is written with CR LF, whatever it had.
LINE_ENDS = [
    ("lf", b"<gpx>\n</gpx>\n", b"<gpx>\r\n</gpx>\r\n"),
    ("crlf", b"<gpx>\r\n</gpx>\r\n", b"<gpx>\r\n</gpx>\r\n"),
    ("no_final_line_end", b"<gpx>\n</gpx>", b"<gpx>\r\n</gpx>\r\n"),
    ("empty_lines", b"\n\n<gpx>\n\n", b"\r\n\r\n<gpx>\r\n\r\n"),
    ("lone_cr", b"<gpx>\r<!-- -->\n</gpx>\r",
     b"<gpx>\r<!-- -->\r\n</gpx>\r\r\n"),
    ("ctrl_z", b"<gpx>\r\n</gpx>\x1a</gpx>\r\n<more/>\r\n",
     b"<gpx>\r\n</gpx>\r\n"),
]
CASES += [
    copied(f"line_ends_{name}",
           f"An input with {name.replace('_', ' ')} line ends is copied with "
           "CR LF line ends.", data, output)
    for name, data, output in LINE_ENDS
]

# A table of as many translations as a table may hold (symbols sym0 to
# sym999), and the lines a run with it adds to the run log; a waypoint with
# its last symbol, and the translation one too many.
TABLE_OF_1000 = fixture("table_of_1000.csv")
LISTING_OF_1000 = fixture("table_of_1000.log")
LAST = MAX_TRANSLATIONS - 1
LAST_SYMBOL = b"<wpt><name>A</name><sym>sym%d</sym></wpt>\n" % LAST
ONE_TOO_MANY = b"sym%d,name%d\r\n" % (MAX_TRANSLATIONS, MAX_TRANSLATIONS)


@case
def table_of_1000_translations(build):
    """A table of 1000 translations is read whole; the last one is used and
    listed."""
    with Sandbox(build) as box:
        box.put({CONF: TABLE_OF_1000, "tour.gpx": LAST_SYMBOL})
        run_and_check(box, ["tour.gpx"], changes=complete_run(
            box, "tour.gpx", "tour_tnw.gpx", listing=LISTING_OF_1000,
            output=b"<wpt><name>name%d / A</name><sym>sym%d</sym>"
                   b"</wpt>\r\n" % (LAST, LAST)))


@case
def table_of_1001_translations(build):
    """A 1001st translation ends the run; the run log holds the parameter
    lines and no output is created."""
    with Sandbox(build) as box:
        box.put({CONF: TABLE_OF_1000 + ONE_TOO_MANY,
                 "tour.gpx": LAST_SYMBOL})
        run_and_check(box, ["tour.gpx"], status=1,
                      stderr=report("the csv-file has more than 1000 "
                                    "translations"),
                      changes={LOG: run_log(box, "tour.gpx", "tour_tnw.gpx")})


@case
def two_runs_in_a_row(build):
    """The run log holds the second of two runs only, also when the first
    run's log was longer."""
    with Sandbox(build) as box:
        box.put({CONF: VERSION_CSV, "first.gpx": TOUR, "second.gpx": TOUR,
                 "short.csv": b"Flag,Meeting point\r\n"})
        run_and_check(box, ["first.gpx"], changes={
            "first_tnw.gpx": TOUR_TNW,
            LOG: run_log(box, "first.gpx", "first_tnw.gpx", VERSION_LISTING)})
        run_and_check(box, ["second.gpx", "-c:short.csv"], changes={
            "second_tnw.gpx": TOUR_TNW,
            LOG: run_log(box, "second.gpx", "second_tnw.gpx",
                         b"Translation:\r\n0 : Flag -> Meeting point\r\n",
                         conf="short.csv")})
