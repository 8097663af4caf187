"""End-to-end cases of whole runs: every way a run can end with what it
leaves behind, the worked examples, line ends and the size of the table."""

from e2e_support import (CONF, DIR, LOG, TABLE, TABLE_CSV, TOUR, TOUR_TNW,
                         Case, Sandbox, collector, complete_run, fixture,
                         report, run_and_check, run_log)

CASES = []
code_case = collector(CASES)

# A table with a version line, so that a complete run log holds the version
# lines too.
VERSION_CSV = b"#Version;2\r\nFlag;Meeting point\r\nCampground;Camping\r\n"
VERSION = (2, ";")
OLD_OUTPUT = b"<gpx>earlier output, longer than the new one</gpx>\r\n" * 40


def io_error(failure_text):
    return report("IO-Error with file", failure_text)


def full_log(input_path="tour.gpx", output_path="tour_tnw.gpx"):
    """The run log of a run that got past the translation listing."""
    return run_log(input_path, output_path, version=VERSION, listing=TABLE)


# How a run ends, and what it leaves behind.
CASES += [
    Case("translation_file_missing",
         "A missing translation file gives \"Can't read\" with its path; the "
         "run log holds the parameter lines and no output is created.",
         ["tour.gpx"], {"tour.gpx": TOUR}, status=1,
         stderr=lambda box: report("Can't read", box.default_conf,
                                   "ios::failbit set"),
         changes={LOG: run_log("tour.gpx", "tour_tnw.gpx")}),
    Case("version_too_high",
         "A translation file of version 3 ends the run with the version "
         "report; the run log holds the parameter lines only.",
         ["tour.gpx"], {CONF: b"#Version 3\r\nFlag,Meeting point\r\n",
                        "tour.gpx": TOUR}, status=1,
         stderr=report("the csv-file has a version higher than this program, "
                       "please update"),
         changes={LOG: run_log("tour.gpx", "tour_tnw.gpx")}),
    Case("input_missing",
         "A missing input gives \"IO-Error with file\"; a file at the output "
         "path keeps its content and the run log is complete.",
         ["tour.gpx"], {CONF: VERSION_CSV, "tour_tnw.gpx": OLD_OUTPUT},
         status=1, stderr=io_error("ios::failbit set"),
         changes={LOG: full_log()}),
    Case("output_directory_missing",
         "An output path in a directory that doesn't exist gives \"IO-Error "
         "with file\", and no directory is made.",
         ["tour.gpx", "-o:nowhere/out.gpx"], {CONF: VERSION_CSV,
                                              "tour.gpx": TOUR},
         status=1, stderr=io_error("ios::failbit set"),
         changes={LOG: full_log(output_path="nowhere/out.gpx")}),
    Case("output_is_a_directory",
         "An output path naming a directory can't be opened for writing.",
         ["tour.gpx", "-o:outdir"], {CONF: VERSION_CSV, "tour.gpx": TOUR,
                                     "outdir": DIR},
         status=1, stderr=io_error("ios::failbit set"),
         changes={LOG: full_log(output_path="outdir")}),
    Case("log_location_unwritable",
         "A run log that can't be written is no failure: the run completes "
         "silently with its output.",
         ["tour.gpx"], {CONF: TABLE_CSV, "tour.gpx": TOUR, LOG: DIR},
         changes={"tour_tnw.gpx": TOUR_TNW}),
    Case("empty_input",
         "An empty input gives an empty output.",
         ["tour.gpx"], {CONF: TABLE_CSV, "tour.gpx": b""},
         changes=complete_run("tour.gpx", "tour_tnw.gpx", output=b"")),
    Case("existing_output_written_anew",
         "An existing, longer file at the output path is emptied and "
         "written anew.",
         ["tour.gpx"], {CONF: TABLE_CSV, "tour.gpx": TOUR,
                        "tour_tnw.gpx": OLD_OUTPUT},
         changes=complete_run("tour.gpx", "tour_tnw.gpx")),
]

# A waypoint file saved as UTF-16, with either byte order, is refused before
# the output is opened; one whose first bytes only resemble a mark is copied.
UTF16_TOUR = "<gpx>\n<wpt><name>A</name><sym>Flag</sym></wpt>\n</gpx>\n"
CASES += [
    Case(f"utf16_input_{name}",
         f"A waypoint file that begins with the {name.replace('_', ' ')} "
         "byte order mark ends the run with the UTF-16 report and its path; "
         "the earlier output stays as it was and the run log is complete.",
         ["tour.gpx"], {CONF: VERSION_CSV, "tour.gpx": data,
                        "tour_tnw.gpx": OLD_OUTPUT},
         status=1, stderr=report("the waypoint file is UTF-16, save it as "
                                 "UTF-8", "tour.gpx"),
         changes={LOG: full_log()})
    for name, data in [
        ("little_endian", b"\xff\xfe" + UTF16_TOUR.encode("utf-16-le")),
        ("big_endian", b"\xfe\xff" + UTF16_TOUR.encode("utf-16-be")),
        ("little_endian_alone", b"\xff\xfe"),
    ]
]
CASES += [
    Case(f"utf16_mark_resembled_{name}",
         "A waypoint file whose first bytes only resemble a UTF-16 byte "
         "order mark is copied as any other.",
         ["tour.gpx"], {CONF: TABLE_CSV, "tour.gpx": data},
         changes=complete_run("tour.gpx", "tour_tnw.gpx", output=copied))
    for name, data, copied in [
        ("one_byte", b"\xff\n<gpx/>\n", b"\xff\r\n<gpx/>\r\n"),
        ("swapped_with_a_line_end", b"\xfe\n\xff\n", b"\xfe\r\n\xff\r\n"),
        ("utf8_mark", b"\xef\xbb\xbf<gpx/>\n", b"\xef\xbb\xbf<gpx/>\r\n"),
    ]
]

# A disk that fills: the output names /dev/full. A short output fails when it
# is flushed, a long one while it is written.
LONG_INPUT = b"<gpx>\n" + b"<!-- a line outside waypoints -->\n" * 20000
CASES += [
    Case(f"write_fails_{name}",
         f"A {name} output on a full disk gives \"IO-Error with file\" with "
         "\"ios::badbit set\"; the run log is complete.",
         ["tour.gpx", "-o:/dev/full"], {CONF: VERSION_CSV, "tour.gpx": data},
         status=1, stderr=io_error("ios::badbit set"),
         changes={LOG: full_log(output_path="/dev/full")},
         native_only="/dev/full is a Linux device")
    for name, data in [("short", TOUR), ("long", LONG_INPUT)]
]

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
    Case(f"worked_example_{name}",
         f"The worked example of {what} comes out as worked out by hand, "
         "in a complete run.",
         ["tour.gpx"], {CONF: TABLE_CSV, "tour.gpx": data},
         changes=complete_run("tour.gpx", "tour_tnw.gpx", output=edited))
    for name, what, data, edited in WORKED
]

CASES.append(Case(
    "run_log_example",
    "A run with a version-1 table of two translations writes the run log "
    "shown as the example of its format.",
    ["C:\\gps\\tour.gpx", "-c:C:\\Tools\\tarnwick.csv"],
    {"C:\\Tools\\tarnwick.csv": fixture("log_example.csv"),
     "C:\\gps\\tour.gpx": b"<wpt><name>1</name><sym>Drinking Water</sym>"
                          b"</wpt>\r\n"},
    changes={"C:\\gps\\tour_tnw.gpx": b"<wpt><name>Water / 1</name>"
                                      b"<sym>Drinking Water</sym></wpt>\r\n",
             LOG: fixture("log_example.log")},
    native_only="these file names hold backslashes"))

# Line ends: every line is written with CR LF, whatever it had.
LINE_ENDS = [
    ("lf", b"<gpx>\n</gpx>\n", b"<gpx>\r\n</gpx>\r\n"),
    ("crlf", b"<gpx>\r\n</gpx>\r\n", b"<gpx>\r\n</gpx>\r\n"),
    ("no_final_line_end", b"<gpx>\n</gpx>", b"<gpx>\r\n</gpx>\r\n"),
    ("empty_lines", b"\n\n<gpx>\n\n", b"\r\n\r\n<gpx>\r\n\r\n"),
    ("lone_cr", b"<gpx>\r<!-- -->\n</gpx>\r", b"<gpx>\r<!-- -->\r\n</gpx>\r\r\n"),
    ("ctrl_z", b"<gpx>\r\n</gpx>\x1a</gpx>\r\n<more/>\r\n",
     b"<gpx>\r\n</gpx>\r\n"),
]
CASES += [
    Case(f"line_ends_{name}",
         f"An input with {name.replace('_', ' ')} line ends is copied with "
         "CR LF line ends.",
         ["tour.gpx"], {CONF: TABLE_CSV, "tour.gpx": data},
         changes=complete_run("tour.gpx", "tour_tnw.gpx", output=copied))
    for name, data, copied in LINE_ENDS
]


def numbered_table(count):
    """A translation file of `count` translations and its listing."""
    listing = [(f"sym{i}", f"name{i}") for i in range(count)]
    csv = b"".join(b"%s,%s\r\n" % (s.encode(), n.encode()) for s, n in listing)
    return csv, listing


TABLE_1000, LISTING_1000 = numbered_table(1000)
LAST_SYMBOL = b"<wpt><name>A</name><sym>sym999</sym></wpt>\n"
CASES += [
    Case("table_of_1000_translations",
         "A table of 1000 translations is read whole; the last one is used "
         "and listed.",
         ["tour.gpx"], {CONF: TABLE_1000, "tour.gpx": LAST_SYMBOL},
         changes=complete_run(
             "tour.gpx", "tour_tnw.gpx", listing=LISTING_1000,
             output=b"<wpt><name>name999 / A</name><sym>sym999</sym>"
                    b"</wpt>\r\n")),
    Case("table_of_1001_translations",
         "A 1001st translation ends the run; the run log holds the parameter "
         "lines and no output is created.",
         ["tour.gpx"], {CONF: numbered_table(1001)[0], "tour.gpx": LAST_SYMBOL},
         status=1, stderr=report("the csv-file has more than 1000 translations"),
         changes={LOG: run_log("tour.gpx", "tour_tnw.gpx")}),
]


@code_case
def two_runs_in_a_row(build):
    """The run log holds the second of two runs only, also when the first
    run's log was longer."""
    with Sandbox(build) as box:
        box.put({CONF: VERSION_CSV, "first.gpx": TOUR, "second.gpx": TOUR,
                 "short.csv": b"Flag,Meeting point\r\n"})
        run_and_check(box, ["first.gpx"], changes={
            "first_tnw.gpx": TOUR_TNW,
            LOG: full_log("first.gpx", "first_tnw.gpx")})
        run_and_check(box, ["second.gpx", "-c:short.csv"], changes={
            "second_tnw.gpx": TOUR_TNW,
            LOG: run_log("second.gpx", "second_tnw.gpx", "short.csv",
                         listing=TABLE[:1])})

