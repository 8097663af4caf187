#!/usr/bin/env python3
"""Runs the end-to-end cases: the built program started as a user would.

    run_e2e.py --list
    run_e2e.py --list-serial
    run_e2e.py --tool PATH --version VERSION --corpus DIR [--require-corpus]
               [--plain-steps PATH] [--hold-file PATH] [--wrapper=ARG ...]
               [--document-folder PATH] [--licence-file NAME]
               [--german-manual NAME] --case NAME
    run_e2e.py --tool PATH --version VERSION --corpus DIR [--wrapper=ARG ...]
               --all

Every file named *_cases.py beside this script is a module of cases: it holds
a list CASES of harness.Case entries, each a function of the build with a
unique name and a doc that opens with a sentence saying what the case shows;
a case builds its expectations once its sandbox exists. A new module, such
as windows_cases.py, needs nothing else: CMake lists its cases at the next
configure. `--wrapper` elements, in order, are put in front of the tool (an
emulator such as wine, or valgrind). A case that can't be made on the build
exits with status 77 after a one-line "SKIP: reason"; with
`--require-corpus`, a missing corpus fails every case instead of letting the
cases that read it skip. A case that changes a setting of the whole machine
is marked serial, and CMake runs it while no other test runs.
"""

import argparse
import importlib
import sys
import traceback
from pathlib import Path

sys.dont_write_bytecode = True
HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import harness  # noqa: E402
import texts  # noqa: E402

# What the usage text of a Windows build names, beside the program.
DEFAULT_LICENCE_FILE = "LICENSE.txt"
DEFAULT_GERMAN_MANUAL = "liesmich.txt"


def load_cases():
    cases = {}
    for module_file in sorted(HERE.glob("*_cases.py")):
        module = importlib.import_module(module_file.stem)
        for case in module.CASES:
            if case.name in cases:
                raise SystemExit(f"{module_file.name}: case {case.name} "
                                 f"is defined twice")
            if not (case.doc or "").strip():
                raise SystemExit(f"{module_file.name}: case {case.name} "
                                 f"says nothing about what it shows")
            cases[case.name] = case
    return cases


def run_one(case, build):
    """Runs one case; returns its exit status: 0 passed, 1 failed, 77
    skipped."""
    print(f"{case.name}: {' '.join(case.doc.split())}")
    try:
        case.run(build)
    except harness.Skip as skip:
        print(f"SKIP: {skip}")
        return harness.SKIP_STATUS
    except harness.CaseFailure as failure:
        print(f"FAIL: {failure}")
        return 1
    except Exception:
        traceback.print_exc(file=sys.stdout)
        print("FAIL: the case itself broke")
        return 1
    print("PASS")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--list", action="store_true",
                        help="print the names of the cases, one a line")
    parser.add_argument("--list-serial", action="store_true",
                        help="print the names of the cases that run alone, "
                        "one a line")
    parser.add_argument("--tool", type=Path, help="the built program")
    parser.add_argument("--version",
                        help="the program's version, as its banner shows it")
    parser.add_argument("--wrapper", action="append", default=[],
                        help="one element of the command put in front of the "
                        "tool; repeat for each, as --wrapper=ARG")
    parser.add_argument("--corpus", type=Path,
                        help="the folder of the GPX corpus (gpx/, "
                        "symbol-names.txt)")
    parser.add_argument("--require-corpus", action="store_true",
                        help="fail when the corpus is missing, instead of "
                        "skipping the cases that read it")
    parser.add_argument("--plain-steps", type=Path,
                        help="the program that writes what the plain steps "
                        "make of a file")
    parser.add_argument("--hold-file", type=Path,
                        help="the Windows program that holds a file open, "
                        "sharing its writing but not its removal")
    parser.add_argument("--document-folder", default="",
                        help="the folder in which the usage text names the "
                        "documents, seen from the program's folder (or "
                        "absolute); empty: their names alone")
    parser.add_argument("--licence-file", default=DEFAULT_LICENCE_FILE,
                        help="the licence file that the usage text names")
    parser.add_argument("--german-manual", default=DEFAULT_GERMAN_MANUAL,
                        help="the German manual (or web page) that the usage "
                        "text names")
    parser.add_argument("--case", action="append", default=[],
                        help="the case to run (repeatable)")
    parser.add_argument("--all", action="store_true", help="run every case")
    options = parser.parse_args()
    texts.VERSION = options.version
    texts.CORPUS = options.corpus

    cases = load_cases()
    if options.list:
        print("\n".join(cases))
        return 0
    if options.list_serial:
        print("\n".join(name for name, case in cases.items() if case.serial))
        return 0
    if not options.tool or not options.version or not options.corpus:
        parser.error("--tool, --version and --corpus are required to run "
                     "cases")
    if options.require_corpus and not (options.corpus / "gpx").is_dir():
        print(f"FAIL: no GPX corpus in {options.corpus / 'gpx'}; this build "
              f"requires it (TARNWICK_REQUIRE_CORPUS), so no case runs "
              f"without it")
        return 1
    names = list(cases) if options.all else options.case
    unknown = [name for name in names if name not in cases]
    if unknown or not names:
        parser.error(f"unknown cases: {unknown}" if unknown else
                     "name a case with --case, or use --all")
    build = harness.Build(
        options.tool.resolve(), options.wrapper, options.licence_file,
        options.german_manual,
        options.plain_steps.resolve() if options.plain_steps else None,
        options.hold_file.resolve() if options.hold_file else None,
        options.document_folder)
    statuses = [run_one(cases[name], build) for name in names]
    if len(names) == 1:
        return statuses[0]
    failed = [name for name, status in zip(names, statuses) if status == 1]
    skipped = statuses.count(harness.SKIP_STATUS)
    print(f"{len(names) - len(failed) - skipped} passed, {len(failed)} failed,"
          f" {skipped} skipped" + (f": {' '.join(failed)}" if failed else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
