"""End-to-end cases of the command line: rejected command lines, the options
and their values, the defaults beside the program and derived output
paths."""

import os

from harness import Case, collector
from sandbox import ABSENT, CONF, DIR, LOG, Sandbox, run_and_check
from texts import (DECOY_CSV, EARLIER_OUTPUT, OLD_LOG, TABLE_CSV,
                   TABLE_LISTING, TOUR, TOUR_TNW, complete_run, report,
                   run_log, usage_text)

CASES = []
case = collector(CASES)

# What a run starts from: the default table, an input, and the files of an
# earlier run, which a rejected command line leaves alone.
READY = {CONF: TABLE_CSV, "tour.gpx": TOUR, LOG: OLD_LOG,
         "tour_tnw.gpx": EARLIER_OUTPUT}


def rejected(name, doc, args, usage=None, unknown=None, files=READY):
    """A command line that ends the run before any file is touched: with the
    usage text and the report `usage`, or with the report of the unknown
    parameter `unknown`."""

    def check(build):
        with Sandbox(build) as box:
            if usage is not None:
                console = usage_text(box) + report(usage)
            else:
                console = report("unknown parameter", unknown)
            box.put(files)
            run_and_check(box, args, status=1, stderr=console)

    return Case(name, doc, check)


CASES += [
    rejected("no_arguments",
             "Without arguments the usage text and \"too few arguments\" are "
             "printed, and no run log is created.",
             [], usage="too few arguments", files={}),
    rejected("output_option_alone",
             "An output option alone gives the usage text and \"No source "
             "file\"; the earlier run log stays.",
             ["-o:out.gpx"], usage="No source file"),
    rejected("empty_input_option",
             "-i: with nothing after it names no input.",
             ["-i:"], usage="No source file"),
    rejected("input_option_without_value",
             "-i of two characters as the last argument is the input option "
             "with an empty value, so it clears an input named before it.",
             ["tour.gpx", "-i"], usage="No source file"),
    rejected("empty_argument_clears_input",
             "An empty bare argument is an input path too, and the last one "
             "wins.",
             ["tour.gpx", ""], usage="No source file"),
    rejected("unknown_parameter",
             "An unknown option is reported with the whole argument and no "
             "usage text.",
             ["-x:tour.gpx"], unknown="-x:tour.gpx"),
    rejected("unknown_parameter_dash_alone",
             "A \"-\" alone is an unknown option.",
             ["-"], unknown="-"),
    rejected("unknown_parameter_h",
             "-h is no option of the tool.",
             ["-h"], unknown="-h"),
    rejected("unknown_parameter_after_input",
             "An unknown option ends the run also after a valid input path.",
             ["tour.gpx", "-h"], unknown="-h"),
    rejected("separate_value_is_no_option",
             "The argument after an option letter alone is its value, even "
             "one that begins with \"-\": -o -x names an output and no "
             "input.",
             ["-o", "-x"], usage="No source file"),
    rejected("unknown_parameter_stops_reading",
             "The first unknown option ends the run: later arguments are not "
             "read and the missing input is never reported.",
             ["-q:a.gpx", "-x:b.gpx"], unknown="-q:a.gpx"),
]


def accepted(name, doc, args, input_path, output_path, files=None,
             conf=None):
    """A command line that leads to a complete run on `input_path` with the
    translation file `conf` (None: the default)."""

    def check(build):
        with Sandbox(build) as box:
            box.put({CONF: TABLE_CSV, input_path: TOUR})
            box.put(files or {})
            run_and_check(box, args, changes=complete_run(
                box, input_path, output_path, conf))

    return Case(name, doc, check)


CASES += [
    accepted("upper_case_options",
             "-I:, -O: and -C: act like their lower-case forms.",
             ["-I:tour.gpx", "-O:out.gpx", "-C:my.csv"], "tour.gpx",
             "out.gpx", files={"my.csv": TABLE_CSV}, conf="my.csv"),
    accepted("any_third_character",
             "Any character may stand where the usage text writes \":\".",
             ["-i=tour.gpx"], "tour.gpx", "tour_tnw.gpx"),
    accepted("third_character_dropped",
             "The third character is dropped whatever it is: -itour.gpx "
             "names our.gpx.",
             ["-itour.gpx"], "our.gpx", "our_tnw.gpx",
             files={"tour.gpx": TOUR}),
    accepted("input_option_without_colon_then_file",
             "-i of two characters takes the next argument, tour.gpx, as the "
             "input path.",
             ["-i", "tour.gpx"], "tour.gpx", "tour_tnw.gpx"),
    accepted("second_bare_argument_wins",
             "Of two bare arguments the second is the input path.",
             ["first.gpx", "second.gpx"], "second.gpx", "second_tnw.gpx",
             files={"first.gpx": TOUR}),
    accepted("bare_argument_replaces_input_option",
             "A bare argument after -i: replaces its input path.",
             ["-i:first.gpx", "second.gpx"], "second.gpx", "second_tnw.gpx",
             files={"first.gpx": TOUR}),
    accepted("input_option_replaces_bare_argument",
             "-i: after a bare argument replaces its input path.",
             ["second.gpx", "-i:first.gpx"], "first.gpx", "first_tnw.gpx",
             files={"second.gpx": TOUR}),
    accepted("input_beginning_with_dash",
             "A file whose name begins with \"-\" is named through -i:, "
             "verbatim.",
             ["-i:-list.gpx"], "-list.gpx", "-list_tnw.gpx"),
    accepted("empty_output_option_derives",
             "-o: with nothing after it derives the output path.",
             ["tour.gpx", "-o:"], "tour.gpx", "tour_tnw.gpx"),
    accepted("output_option_without_value",
             "-O of two characters as the last argument clears an output "
             "path named before it, so the output path is derived.",
             ["tour.gpx", "-o:named.gpx", "-O"], "tour.gpx", "tour_tnw.gpx"),
    accepted("last_output_option_wins",
             "Of two output options the last one counts.",
             ["-o:first_out.gpx", "tour.gpx", "-o:second_out.gpx"],
             "tour.gpx", "second_out.gpx"),
    accepted("last_configuration_option_wins",
             "-c: replaces the default wherever it stands, and the last one "
             "counts.",
             ["-c:missing.csv", "tour.gpx", "-c:my.csv"], "tour.gpx",
             "tour_tnw.gpx", files={"my.csv": TABLE_CSV}, conf="my.csv"),
    accepted("separate_values_lower_case",
             "An option letter alone takes the next argument as its value: "
             "-i, -O and -c, each followed by its file.",
             ["-i", "tour.gpx", "-O", "out.gpx", "-c", "my.csv"], "tour.gpx",
             "out.gpx", files={"my.csv": TABLE_CSV}, conf="my.csv"),
    accepted("separate_values_upper_case",
             "-I, -o and -C, each followed by its file, act as the other "
             "case does.",
             ["-I", "tour.gpx", "-o", "out.gpx", "-C", "my.csv"], "tour.gpx",
             "out.gpx", files={"my.csv": TABLE_CSV}, conf="my.csv"),
    accepted("separate_output_after_input",
             "tour.gpx -o out.gpx, as most command lines take it, replaces "
             "an earlier out.gpx and derives no other output.",
             ["tour.gpx", "-o", "out.gpx"], "tour.gpx", "out.gpx",
             files={"out.gpx": EARLIER_OUTPUT}),
    accepted("separate_value_beginning_with_dash",
             "The next argument is the value whatever it holds: an input "
             "-list.gpx and an output -o are no options.",
             ["-i", "-list.gpx", "-o", "-o"], "-list.gpx", "-o"),
    accepted("separate_value_like_an_option",
             "A table named -i=tour.gpx after -c is the table, not an "
             "input.",
             ["-c", "-i=tour.gpx", "tour.gpx"], "tour.gpx", "tour_tnw.gpx",
             files={"-i=tour.gpx": TABLE_CSV}, conf="-i=tour.gpx"),
    accepted("separate_and_colon_forms_mixed",
             "The separate form and the \":\" form mix on one command line.",
             ["-i:tour.gpx", "-o", "out.gpx", "-C:my.csv"], "tour.gpx",
             "out.gpx", files={"my.csv": TABLE_CSV}, conf="my.csv"),
    accepted("last_output_wins_separate_then_separate",
             "Of two outputs given separately, the last one counts.",
             ["tour.gpx", "-o", "first_out.gpx", "-o", "second_out.gpx"],
             "tour.gpx", "second_out.gpx"),
    accepted("last_output_wins_separate_then_colon",
             "Of an output given separately and a later one with \":\", the "
             "last one counts.",
             ["tour.gpx", "-o", "first_out.gpx", "-o:second_out.gpx"],
             "tour.gpx", "second_out.gpx"),
    accepted("last_output_wins_colon_then_separate",
             "Of an output given with \":\" and a later one given "
             "separately, the last one counts.",
             ["-o:first_out.gpx", "tour.gpx", "-o", "second_out.gpx"],
             "tour.gpx", "second_out.gpx"),
    accepted("bare_argument_replaces_separate_input",
             "A bare argument after -i and its value replaces the input "
             "path.",
             ["-i", "first.gpx", "-o", "out.gpx", "tour.gpx"], "tour.gpx",
             "out.gpx", files={"first.gpx": TOUR}),
    accepted("separate_input_replaces_bare_argument",
             "-i and its value after a bare argument replace the input "
             "path.",
             ["first.gpx", "-i", "tour.gpx", "-o", "out.gpx"], "tour.gpx",
             "out.gpx", files={"first.gpx": TOUR}),
    accepted("defaults_beside_program",
             "The translation file and the run log lie beside the program, "
             "not in the current directory.",
             ["tour.gpx"], "tour.gpx", "tour_tnw.gpx",
             files={"tarnwick.csv": DECOY_CSV}),
]


def empty_configuration_path(name, doc, args):
    """A command line whose translation file has an empty path, which fails
    to open, with that path in the report and the run log."""

    def check(build):
        with Sandbox(build) as box:
            box.put({CONF: TABLE_CSV, "tour.gpx": TOUR})
            run_and_check(box, args, status=1,
                          stderr=report("Can't read", "", "ios::failbit set"),
                          changes={LOG: run_log(box, "tour.gpx",
                                                "tour_tnw.gpx", conf="")})

    return Case(name, doc, check)


CASES += [
    empty_configuration_path(
        "empty_configuration_path",
        "-c: with nothing after it fails to open the translation file, with "
        "an empty path in the report and the run log.",
        ["tour.gpx", "-c:"]),
    empty_configuration_path(
        "configuration_option_without_value",
        "-c of two characters as the last argument has an empty value too.",
        ["tour.gpx", "-c"]),
]


@case
def separate_table_named_in_the_report(build):
    """-c tarnwick-de.csv, typed where no such table lies, names that table
    in the report and the run log."""
    with Sandbox(build) as box:
        box.put({CONF: TABLE_CSV, "tour.gpx": TOUR})
        run_and_check(box, ["-c", "tarnwick-de.csv", "tour.gpx"], status=1,
                      stderr=report("Can't read", "tarnwick-de.csv",
                                    "ios::failbit set"),
                      changes={LOG: run_log(box, "tour.gpx", "tour_tnw.gpx",
                                            conf="tarnwick-de.csv")})


# Derived output paths, end to end: the input's name with "_tnw.gpx" in
# place of its extension, or "_tnw" behind a name without one.
DERIVED = [
    ("upper_case_extension", "tour.GPX", "tour_tnw.gpx"),
    ("two_dots", "a.b.gpx", "a.b_tnw.gpx"),
    ("no_extension", "tour", "tour_tnw"),
    ("leading_dot_only", ".gpx", ".gpx_tnw"),
    ("dot_of_current_directory", "./tour", "./tour_tnw"),
]
CASES += [
    accepted(f"derived_output_{name}",
             f"The output path derived from {input_path} is {output_path}.",
             [input_path], input_path, output_path)
    for name, input_path, output_path in DERIVED
]

# Derived output paths with folders, written with the separator of the build
# (a backslash on Windows): only the file name's own "." begins an extension.
# Each row: the folder the tool runs in, the input's parts and the output's.
DERIVED_IN_FOLDERS = [
    ("dot_in_folder", "", ["gps.old", "tour"], ["gps.old", "tour_tnw"]),
    ("dot_in_folder_and_name", "", ["gps.old", "tour.gpx"],
     ["gps.old", "tour_tnw.gpx"]),
    ("dot_in_parent_folder", "work", ["..", "tour"], ["..", "tour_tnw"]),
    ("dot_beginning_the_name", "", ["gps", ".hidden"], ["gps", ".hidden_tnw"]),
    ("dotted_folder_with_blanks", "",
     ["max.mustermann", "Tour vom Samstag"],
     ["max.mustermann", "Tour vom Samstag_tnw"]),
]


def derived_in_folder(name, folder, input_parts, output_parts):
    def check(build):
        input_path = build.separator.join(input_parts)
        output_path = build.separator.join(output_parts)
        with Sandbox(build) as box:
            where = os.path.join(folder, *input_parts[:-1])
            box.put({CONF: TABLE_CSV, "work": DIR,
                     os.path.normpath(os.path.join(where, input_parts[-1])):
                     TOUR})
            target = os.path.normpath(os.path.join(where, output_parts[-1]))
            run_and_check(box, [input_path], cwd=box.path(folder), changes={
                target: TOUR_TNW,
                LOG: run_log(box, input_path, output_path, TABLE_LISTING)})

    return Case(f"derived_output_{name}",
                f"The output path derived from {'/'.join(input_parts)} is "
                f"{'/'.join(output_parts)}, with the build's own separator, "
                "beside the input.", check)


CASES += [derived_in_folder(*row) for row in DERIVED_IN_FOLDERS]


@case
def defaults_for_a_bare_program_name(build):
    """A program started by a bare name finds its translation file and
    writes its run log in the current directory."""
    build.require_native("the program path can't be chosen on this build")
    build.require_unwrapped("a wrapper starts the program by its own path")
    with Sandbox(build) as box:
        box.put({"tarnwick.csv": TABLE_CSV, "tour.gpx": TOUR,
                 CONF: DECOY_CSV})
        changes = {
            "tour_tnw.gpx": TOUR_TNW,
            "tarnwick.log": run_log(box, "tour.gpx", "tour_tnw.gpx",
                                    TABLE_LISTING, conf="tarnwick.csv"),
            LOG: ABSENT,
        }
        run_and_check(box, None, changes=changes,
                      command=["tarnwick", "tour.gpx"],
                      executable=str(box.program))
