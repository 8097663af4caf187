"""End-to-end cases of what Windows users meet, made with the Windows build
under wine: a file dropped onto the program, the defaults beside the exe, the
window that waits for Return, paths with drive letters and backslashes, the
translation tables that ship with the program, and files on other drives."""

import contextlib
import os
import re
import shutil
import subprocess
from pathlib import Path

from harness import Case, CaseFailure, Skip, collector
from privileges import small_file_system
from running import Running, run_paused_while_writing, unfinished_files
from sandbox import (CONF, DIR, FIFO, LOG, Sandbox, expect_run, expect_tree,
                     fail_if, run_and_check, snapshot)
from terminal import run_on_terminal
from texts import (DECOY_CSV, EARLIER_OUTPUT, LONG_EARLIER_OUTPUT, LONG_TNW,
                   SHIPPED_TABLES, TABLE_CSV, TABLE_LISTING, TOUR, TOUR_TNW,
                   VERSION_CSV, VERSION_LINES, VERSION_LISTING, complete_run,
                   report, run_log, usage_text)

CASES = []
case = collector(CASES)


def require_wine(build):
    if not build.emulated:
        raise Skip("a case of the Windows build under wine")


def run_wine(build, args):
    """Runs a program of wine's own, such as cmd, with `args`; returns how
    it ended."""
    return subprocess.run(list(build.wrapper) + args, capture_output=True,
                          stdin=subprocess.DEVNULL, timeout=120,
                          env=dict(os.environ, WINEDEBUG="-all"))


def wine_output(build, args):
    """What a wine program prints on standard output, without its line
    end."""
    done = run_wine(build, args)
    text = done.stdout.decode().strip()
    if done.returncode != 0 or not text:
        raise CaseFailure(f"wine could not run {args}: {done.stderr!r}")
    return text


class DriveCSandbox(Sandbox):
    """A sandbox on drive C: of the wine prefix, in a folder whose name holds
    a blank, with the program in bin/ (or `program_folder`) started by its
    C:\\ path, as Explorer starts a program that a file is dropped onto. The
    ANSI code page is 1252, that of a German or English Windows."""

    def __init__(self, build, program_folder="bin"):
        windows_temp = wine_output(build, ["cmd", "/c", "echo", "%TEMP%"])
        unix_temp = wine_output(build, ["winepath", "-u", windows_temp])
        super().__init__(build, program_folder, parent=unix_temp,
                         prefix="tarnwick e2e ")
        self.windows_root = windows_temp + "\\" + self.root.name

    def tool_path(self, relative):
        """The Windows path of `relative`, a path in the sandbox, on drive
        C:."""
        return self.windows_root + "\\" + relative.replace("/", "\\")

    def command(self, args):
        return list(self.build.wrapper) + [
            self.beside_program(self.program.name)] + list(args)

    def environment(self):
        return dict(super().environment(), LC_ALL="C.UTF-8")


def shipped_table(name):
    """The bytes of a shipped table and the lines a run with it adds to the
    run log after the parameter lines: every line but comments and the
    version line is one translation."""
    data = (SHIPPED_TABLES / name).read_bytes()
    lines = [line for line in data.split(b"\n")
             if line and not line.startswith(b";") and line != b"#Version;2"]
    listing = VERSION_LINES + b"Translation:\r\n"
    for index, line in enumerate(lines):
        symbol, name = line.split(b";", 1)
        listing += b"%d : %s -> %s\r\n" % (index, symbol, name)
    return data, listing


@case
def dropped_file_with_blanks_in_its_path(build):
    """A file dropped onto the program (program path C:\\...\\tarnwick.exe,
    one argument: the file's path with blanks in it) is edited with the
    table beside the program, not the one in the current directory, into a
    copy beside the file; the run log beside the program holds the Windows
    paths."""
    require_wine(build)
    with DriveCSandbox(build) as box:
        box.put({CONF: TABLE_CSV, "My Tours/tour.gpx": TOUR,
                 "tarnwick.csv": DECOY_CSV})
        dropped = box.tool_path("My Tours/tour.gpx")
        run_and_check(box, [dropped], changes={
            "My Tours/tour_tnw.gpx": TOUR_TNW,
            LOG: run_log(box, dropped, box.tool_path("My Tours/tour_tnw.gpx"),
                         TABLE_LISTING),
        })


@case
def double_click_waits_for_return(build):
    """Started without a file, as by a double click, the program shows the
    usage text and "too few arguments", and its window stays open until
    Return is pressed; then it ends with status 1."""
    require_wine(build)
    with DriveCSandbox(build) as box:
        box.put({CONF: TABLE_CSV})
        before = box.snapshot()
        result = run_on_terminal(box, [], [b"\r"])
        # The window shows the usage text and the report, then the line end
        # that Return typed.
        fail_if(expect_run(result, 1, usage_text(box) +
                           b"too few arguments\nPress Return to exit\n\n") +
                expect_tree(before, box.snapshot(), {}))


@case
def paths_with_drive_letter_and_backslashes(build):
    """An input named with its drive letter and backslashes, a table and an
    output named with backslashes relative to the current directory: each
    is used as written, and the run log shows them so."""
    require_wine(build)
    with DriveCSandbox(build) as box:
        box.put({"tables/my table.csv": VERSION_CSV, "gps/tour.gpx": TOUR,
                 "out": DIR})
        source = box.tool_path("gps/tour.gpx")
        run_and_check(
            box, [f"-i:{source}", "-c:tables\\my table.csv",
                  "-o:out\\edited.gpx"],
            changes={"out/edited.gpx": TOUR_TNW,
                     LOG: run_log(box, source, "out\\edited.gpx",
                                  VERSION_LISTING,
                                  conf="tables\\my table.csv")})


@case
def output_folder_missing(build):
    """An output path, with drive letter and backslashes, in a folder that
    does not exist gives "IO-Error with file" with "ios::failbit set"; no
    folder is made, and the run log is complete."""
    require_wine(build)
    with DriveCSandbox(build) as box:
        box.put({CONF: VERSION_CSV, "tour.gpx": TOUR})
        source = box.tool_path("tour.gpx")
        target = box.tool_path("no such folder/tour.gpx")
        run_and_check(box, [source, f"-o:{target}"], status=1,
                      stderr=report("IO-Error with file", "ios::failbit set",
                                    target),
                      changes={LOG: run_log(box, source, target,
                                            VERSION_LISTING)})


# A file dropped from a folder named with characters beyond ASCII is read,
# edited and written beside itself under its name, and the run log holds both
# paths in UTF-8. Each row: the folder, and how its name stands to the ANSI
# code page (1252).
DROPPED_FROM_FOLDERS = [
    ("Österreich", "with an umlaut", "in_a_folder_with_an_umlaut"),
    ("Дорога", "named with characters outside the ANSI code page",
     "in_a_cyrillic_folder"),
]


def dropped_from_folder(folder, how, name):
    def check(build):
        require_wine(build)
        with DriveCSandbox(build) as box:
            box.put({CONF: TABLE_CSV, f"{folder}/tour.gpx": TOUR})
            dropped = box.tool_path(f"{folder}/tour.gpx")
            run_and_check(box, [dropped], changes={
                f"{folder}/tour_tnw.gpx": TOUR_TNW,
                LOG: run_log(box, dropped,
                             box.tool_path(f"{folder}/tour_tnw.gpx"),
                             TABLE_LISTING)})

    return Case(f"dropped_file_{name}",
                f"A file dropped from a folder {how} ({folder}) is read, "
                "edited and written beside itself under that name, and the "
                "run log holds both paths in UTF-8.", check)


CASES += [dropped_from_folder(*row) for row in DROPPED_FROM_FOLDERS]


@case
def look_alike_names_stay_apart(build):
    """Łódź.gpx is edited into Łódź_tnw.gpx; Lódz.gpx and Lódz_tnw.gpx, whose
    names the ANSI code page would take it for, are left alone."""
    require_wine(build)
    with DriveCSandbox(build) as box:
        other = TOUR.replace(b"<name>A", b"<name>other")
        box.put({CONF: TABLE_CSV, "gps/Łódź.gpx": TOUR, "gps/Lódz.gpx": other,
                 "gps/Lódz_tnw.gpx": EARLIER_OUTPUT})
        dropped = box.tool_path("gps/Łódź.gpx")
        run_and_check(box, [dropped], changes={
            "gps/Łódź_tnw.gpx": TOUR_TNW,
            LOG: run_log(box, dropped, box.tool_path("gps/Łódź_tnw.gpx"),
                         TABLE_LISTING)})


@case
def output_in_a_cjk_folder_with_a_greek_table(build):
    """An output into a folder named in Japanese, with the table from a
    folder named in Greek: both are used by their names, and the run log
    shows them in UTF-8."""
    require_wine(build)
    with DriveCSandbox(build) as box:
        box.put({"Χάρτες/σύμβολα.csv": VERSION_CSV, "tour.gpx": TOUR,
                 "東京": DIR})
        source = box.tool_path("tour.gpx")
        table = box.tool_path("Χάρτες/σύμβολα.csv")
        target = box.tool_path("東京/旅行.gpx")
        run_and_check(box, [source, f"-c:{table}", f"-o:{target}"], changes={
            "東京/旅行.gpx": TOUR_TNW,
            LOG: run_log(box, source, target, VERSION_LISTING, conf=table)})


@case
def missing_table_in_a_cyrillic_folder(build):
    """A table named in a Cyrillic folder that holds no such file gives
    "Can't read" with its path in UTF-8 on standard error."""
    require_wine(build)
    with DriveCSandbox(build) as box:
        box.put({"Карты": DIR, "tour.gpx": TOUR})
        source = box.tool_path("tour.gpx")
        table = box.tool_path("Карты/символы.csv")
        run_and_check(box, [source, f"-c:{table}"], status=1,
                      stderr=report("Can't read", table, "ios::failbit set"),
                      changes={LOG: run_log(box, source,
                                            box.tool_path("tour_tnw.gpx"),
                                            conf=table)})


@case
def program_in_a_folder_outside_the_code_page(build):
    """A program that lies in a folder named in Cyrillic finds its default
    table beside itself and writes its run log there."""
    require_wine(build)
    with DriveCSandbox(build, program_folder="Дмитрий/Программы") as box:
        box.put({"Дмитрий/Программы/tarnwick.csv": TABLE_CSV,
                 "gps/tour.gpx": TOUR, "tarnwick.csv": DECOY_CSV})
        dropped = box.tool_path("gps/tour.gpx")
        run_and_check(box, [dropped], changes={
            "gps/tour_tnw.gpx": TOUR_TNW,
            "Дмитрий/Программы/tarnwick.log": run_log(
                box, dropped, box.tool_path("gps/tour_tnw.gpx"),
                TABLE_LISTING)})


@case
def console_shows_every_character(build):
    """On a console the report names a path in a Cyrillic folder with every
    character shown as it is, not as "?" or as the bytes of another code
    page."""
    require_wine(build)
    with DriveCSandbox(build) as box:
        box.put({"tour.gpx": TOUR})
        table = box.tool_path("Карты/символы.csv")
        result = run_on_terminal(box, [box.tool_path("tour.gpx"),
                                       f"-c:{table}"], [b"\r"])
        # The console shows the report, then the line end that Return typed.
        fail_if(expect_run(result, 1, b"Can't read " + table.encode() +
                           b" ios::failbit set\nPress Return to exit\n\n"))


# A file as a Garmin handheld writes it, re-indented: waypoints named 001 and
# 002 with the symbols the device offers.
DEVICE_GPX = (
    b'<?xml version="1.0" encoding="UTF-8" standalone="no" ?>\n'
    b'<gpx xmlns="http://www.topografix.com/GPX/1/1" creator="eTrex 10" '
    b'version="1.1">\n'
    b'  <wpt lat="45.23" lon="13.59">\n'
    b'    <ele>112.4</ele>\n'
    b'    <time>2026-05-01T09:12:00Z</time>\n'
    b'    <name>001</name>\n'
    b'    <sym>Flag, Blue</sym>\n'
    b'  </wpt>\n'
    b'  <wpt lat="45.24" lon="13.61">\n'
    b'    <ele>98.0</ele>\n'
    b'    <name>002</name>\n'
    b'    <sym>Campground</sym>\n'
    b'  </wpt>\n'
    b'</gpx>\n')


def device_gpx_edited(first, second):
    """The device's file as the tool writes it when the table gives its
    symbols the names `first` and `second`."""
    return (
        b'<?xml version="1.0" encoding="UTF-8" standalone="no" ?>\r\n'
        b'<gpx xmlns="http://www.topografix.com/GPX/1/1" creator="eTrex 10" '
        b'version="1.1">\r\n'
        b'  <wpt lat="45.23" lon="13.59">\r\n'
        b'    <ele>112.4</ele>\r\n'
        b'    <time>2026-05-01T09:12:00Z</time>\r\n'
        b'    <name>' + first + b' / 001</name>\r\n'
        b'    <sym>Flag, Blue</sym>\r\n'
        b'  </wpt>\r\n'
        b'  <wpt lat="45.24" lon="13.61">\r\n'
        b'    <ele>98.0</ele>\r\n'
        b'    <name>' + second + b' / 002</name>\r\n'
        b'    <sym>Campground</sym>\r\n'
        b'  </wpt>\r\n'
        b'</gpx>\r\n')


@case
def shipped_tables_as_the_default(build):
    """A device's file dropped onto the program edited with the shipped
    tarnwick.csv beside it gets English names; after tarnwick-de.csv has been
    copied over tarnwick.csv, as the manual says, the same drop gives German
    names."""
    require_wine(build)
    english, english_listing = shipped_table("tarnwick.csv")
    german, german_listing = shipped_table("tarnwick-de.csv")
    with DriveCSandbox(build) as box:
        box.put({CONF: english, "bin/tarnwick-de.csv": german,
                 "gps/tour.gpx": DEVICE_GPX})
        dropped = box.tool_path("gps/tour.gpx")
        edited = box.tool_path("gps/tour_tnw.gpx")
        for output, listing in [
                (device_gpx_edited(b"Flag blue", b"Campground"),
                 english_listing),
                (device_gpx_edited(b"Flagge blau", b"Campingplatz"),
                 german_listing)]:
            run_and_check(box, [dropped], changes={
                "gps/tour_tnw.gpx": output,
                LOG: run_log(box, dropped, edited, listing)})
            shutil.copyfile(box.path("bin/tarnwick-de.csv"), box.path(CONF))


# ---- The output as Windows keeps it ----


def attribute_letters(build, box, relative):
    """The attributes that attrib shows for the file `relative` in the
    sandbox: letters such as A, H, R and S."""
    shown = wine_output(build, ["cmd", "/c", "attrib",
                                box.tool_path(relative)])
    return set(shown[:shown.index(":") - 1].replace(" ", ""))


def set_attributes(build, box, relative, *flags):
    """Sets or clears the attributes `flags` ("+h", "-r") of the file
    `relative` in the sandbox; wine's attrib takes one at a time."""
    for flag in flags:
        run_wine(build, ["cmd", "/c", "attrib", flag,
                         box.tool_path(relative)]).check_returncode()


@case
def hidden_system_output_stays_so(build):
    """An earlier output that is a hidden system file is replaced by one
    that is hidden and a system file too: status 0 and the right bytes."""
    require_wine(build)
    with DriveCSandbox(build) as box:
        box.put({CONF: TABLE_CSV, "gps/tour.gpx": TOUR,
                 "gps/tour_tnw.gpx": LONG_EARLIER_OUTPUT})
        set_attributes(build, box, "gps/tour_tnw.gpx", "+h", "+s")
        dropped = box.tool_path("gps/tour.gpx")
        run_and_check(box, [dropped], changes={
            "gps/tour_tnw.gpx": TOUR_TNW,
            LOG: run_log(box, dropped, box.tool_path("gps/tour_tnw.gpx"),
                         TABLE_LISTING)})
        letters = attribute_letters(build, box, "gps/tour_tnw.gpx")
        if not {"H", "S"} <= letters:
            raise CaseFailure(f"the output's attributes became {letters}")


@case
def read_only_output_refused(build):
    """An earlier output with the read-only attribute is not written: the
    run ends with "IO-Error with file" and "ios::failbit set", the file
    keeps its bytes and its attribute, and the run log is complete."""
    require_wine(build)
    with DriveCSandbox(build) as box:
        box.put({CONF: VERSION_CSV, "gps/tour.gpx": TOUR,
                 "gps/tour_tnw.gpx": EARLIER_OUTPUT})
        set_attributes(build, box, "gps/tour_tnw.gpx", "+r")
        dropped = box.tool_path("gps/tour.gpx")
        try:
            run_and_check(box, [dropped], status=1,
                          stderr=report("IO-Error with file",
                                        "ios::failbit set",
                                        box.tool_path("gps/tour_tnw.gpx")),
                          changes={LOG: run_log(
                              box, dropped,
                              box.tool_path("gps/tour_tnw.gpx"),
                              VERSION_LISTING)})
            letters = attribute_letters(build, box, "gps/tour_tnw.gpx")
        finally:
            set_attributes(build, box, "gps/tour_tnw.gpx", "-r")
        if "R" not in letters:
            raise CaseFailure(f"the output's attributes became {letters}")


@case
def output_held_open_by_another_program(build):
    """An earlier output that another program holds open, sharing its
    writing but not its removal (as a viewer may), can't be replaced: it is
    written in place, status 0, the right bytes, and no file of the run's or
    of the system's is left beside it."""
    require_wine(build)
    if build.hold_file is None:
        raise Skip("no program that holds a file open was built")
    with DriveCSandbox(build) as box:
        box.put({CONF: TABLE_CSV, "gps/tour.gpx": TOUR,
                 "gps/tour_tnw.gpx": LONG_EARLIER_OUTPUT})
        output = box.tool_path("gps/tour_tnw.gpx")
        with Running(box, None, stdin=subprocess.PIPE, command=list(
                build.wrapper) + [str(build.hold_file), output]) as holder:
            if holder.tool.stdout.readline().strip() != b"held":
                raise CaseFailure(f"the file was not held: "
                                  f"{holder.finish().stderr!r}")
            dropped = box.tool_path("gps/tour.gpx")
            run_and_check(box, [dropped], changes={
                "gps/tour_tnw.gpx": TOUR_TNW,
                LOG: run_log(box, dropped, output, TABLE_LISTING)})
            # The end of its standard input lets the file go.
            holder.finish()


@case
def output_held_open_once_the_run_wrote_it(build):
    """An earlier output that another program opens while the run writes,
    sharing its writing but not its removal, refuses the replacement at the
    end: the complete output is copied over it, status 0, and no file of the
    run's or of the system's is left beside it."""
    require_wine(build)
    if build.hold_file is None:
        raise Skip("no program that holds a file open was built")
    with Sandbox(build) as box:
        box.put({CONF: VERSION_CSV, "tour.gpx": FIFO,
                 "tour_tnw.gpx": LONG_EARLIER_OUTPUT})
        before = box.snapshot()
        holders = []

        def hold():
            holder = Running(box, None, stdin=subprocess.PIPE, command=list(
                build.wrapper) + [str(build.hold_file),
                                  box.tool_path("tour_tnw.gpx")])
            holders.append(holder)
            if holder.tool.stdout.readline().strip() != b"held":
                raise CaseFailure(f"the file was not held: "
                                  f"{holder.finish().stderr!r}")

        try:
            result = run_paused_while_writing(box, ["tour.gpx"], hold)
        finally:
            for holder in holders:
                holder.finish()
        fail_if(expect_run(result, 0, b"") +
                expect_tree(before, box.snapshot(), complete_run(
                    box, "tour.gpx", "tour_tnw.gpx", output=LONG_TNW,
                    listing=VERSION_LISTING)))


@case
def output_made_by_another_program_during_the_run(build):
    """A file that another program makes at the output path while the run
    writes a new output is replaced by the complete output: status 0, and no
    other file is left."""
    require_wine(build)
    with Sandbox(build) as box:
        box.put({CONF: VERSION_CSV, "tour.gpx": FIFO})
        before = box.snapshot()
        result = run_paused_while_writing(
            box, ["tour.gpx"],
            lambda: box.put({"tour_tnw.gpx": b"made meanwhile\r\n"}))
        fail_if(expect_run(result, 0, b"") +
                expect_tree(before, box.snapshot(), complete_run(
                    box, "tour.gpx", "tour_tnw.gpx", output=LONG_TNW,
                    listing=VERSION_LISTING)))


@case
def folder_taking_no_new_file_on_windows(build):
    """An output whose folder takes no new file, while the output itself may
    be written, is written in place: status 0, the right bytes, and no
    other file in the folder. Wine runs as root here, so the folder is made
    immutable, which refuses new files to root as well."""
    require_wine(build)
    if os.geteuid() != 0:
        raise Skip("only root makes a folder immutable")
    with Sandbox(build) as box:
        box.put({CONF: TABLE_CSV, "tour.gpx": TOUR,
                 "out/tour.gpx": LONG_EARLIER_OUTPUT})
        made = subprocess.run(["chattr", "+i", str(box.path("out"))],
                              capture_output=True)
        if made.returncode != 0:
            raise Skip(f"the folder can't be made immutable here: "
                       f"{made.stderr!r}")
        try:
            output = "out\\tour.gpx"
            run_and_check(box, ["tour.gpx", f"-o:{output}"], changes={
                "out/tour.gpx": TOUR_TNW,
                LOG: run_log(box, "tour.gpx", output, TABLE_LISTING)})
        finally:
            subprocess.run(["chattr", "-i", str(box.path("out"))])


@case
def paths_beyond_the_classic_limit(build):
    """An input and an output in a folder whose path is 300 characters long,
    beyond the classic limit of Windows paths, are read and written, and the
    run log holds their paths as given."""
    require_wine(build)
    with DriveCSandbox(build) as box:
        # Folders of up to 100 characters, so that the whole path of the
        # output, its folder's and its name, is 300 characters.
        left = 300 - len(box.tool_path("tour_tnw.gpx"))
        parts = []
        while left > 0:
            parts.append("Ordner " + "x" * (min(left, 101) - 8))
            left -= len(parts[-1]) + 1
        deep = "/".join(parts)
        box.put({CONF: TABLE_CSV, f"{deep}/tour.gpx": TOUR})
        source = box.tool_path(f"{deep}/tour.gpx")
        target = box.tool_path(f"{deep}/tour_tnw.gpx")
        if len(target) != 300:
            raise CaseFailure(f"the output path has {len(target)} characters")
        run_and_check(box, [source], changes={
            f"{deep}/tour_tnw.gpx": TOUR_TNW,
            LOG: run_log(box, source, target, TABLE_LISTING)})


# ---- Files on other drives ----


def prefix_drive(build, drive):
    """The folder that is the root of `drive`, M: or N:, which the build's
    wine prefix has for these cases, and the drive's serial number as vol
    shows it. cmake/wine_run.sh --prepare makes them before wine's mount
    manager starts, which learns of drives only then."""
    root = run_wine(build, ["winepath", "-u", drive + "\\"]).stdout.strip()
    folder = Path(os.path.realpath(os.fsdecode(root))) if root else None
    shown = run_wine(build, ["cmd", "/c", "vol", drive]).stdout
    serial = re.search(rb"Serial Number is ([0-9A-Fa-f-]+)", shown)
    if not folder or not folder.is_dir() or not serial:
        raise Skip(f"wine doesn't know the prefix's drive {drive}: the "
                   "prefix's preparation makes it, and wine learns of it "
                   "when it starts")
    return folder, serial.group(1).decode()


@case
def files_on_two_drives_with_one_file_index(build):
    """An input on drive M: and an earlier output on drive N:, each drive a
    file system of its own on which the file has the same file index as the
    other, are two files: the run edits the one into the other, status 0."""
    require_wine(build)
    (m, m_serial), (n, n_serial) = [prefix_drive(build, drive)
                                    for drive in ["M:", "N:"]]
    if m_serial == n_serial:
        raise Skip(f"wine gives drives M: and N: one serial number, "
                   f"{m_serial}")
    with (Sandbox(build) as box, small_file_system(m),
          small_file_system(n)):
        box.put({CONF: TABLE_CSV})
        # The first file made on each file system.
        (m / "tour.gpx").write_bytes(TOUR)
        (n / "tour.gpx").write_bytes(EARLIER_OUTPUT)
        indexes = {os.stat(folder / "tour.gpx").st_ino for folder in [m, n]}
        if len(indexes) != 1:
            raise Skip(f"the two file systems gave their first files the "
                       f"numbers {indexes}, not one")
        before = {m: snapshot(m), n: snapshot(n)}
        run_and_check(box, ["-i:M:\\tour.gpx", "-o:N:\\tour.gpx"],
                      changes={LOG: run_log(box, "M:\\tour.gpx",
                                            "N:\\tour.gpx", TABLE_LISTING)})
        fail_if(expect_tree(before[m], snapshot(m), {}) +
                expect_tree(before[n], snapshot(n), {"tour.gpx": TOUR_TNW}),
                "drives M: and N:")


@contextlib.contextmanager
def mapped_drive(build, letter, folder):
    """Maps the drive `letter` of wine's prefix to `folder` while the case
    runs, and takes it away at the end; a mapping that an interrupted case
    left is replaced. Wine finds the files of such a drive by their paths,
    but its mount manager, which learns of drives when it starts, doesn't
    know it. Each case maps a letter of its own, so that cases that run at
    the same time leave each other's drives alone."""
    drive_c = os.fsdecode(run_wine(build, ["winepath", "-u", "C:\\"]).stdout)
    link = Path(drive_c.strip()).parent / f"{letter.lower()}:"
    made = link.with_name(f".{link.name}{os.getpid()}")
    os.symlink(folder, made)
    os.replace(made, link)
    try:
        yield
    finally:
        link.unlink()


@case
def drive_relative_output_on_another_drive(build):
    """An output named relative to the current folder of another drive
    (-o:D:tour_tnw.gpx, from a console whose drive D: is in D:\\gps) is
    written into that folder, with its unfinished file beside it while the
    run writes; the run log shows the path as given."""
    require_wine(build)
    with Sandbox(build) as box:
        box.put({CONF: VERSION_CSV, "tour.gpx": FIFO, "d/gps": DIR})
        # The user has been in D:\\gps before coming back to the input's
        # folder, as cmd keeps a current folder for each drive.
        console = (f"cd /d D:\\gps & cd /d {box.tool_path('')} & "
                   f"{box.beside_program(box.program.name)} tour.gpx "
                   f"-o:D:tour_tnw.gpx")
        unfinished = {}
        with mapped_drive(build, "D", box.path("d")):
            before = box.snapshot()
            result = run_paused_while_writing(
                box, None, lambda: unfinished.update(unfinished_files(box)),
                command=list(build.wrapper) + ["cmd", "/c", console])
        problems = expect_run(result, 0, b"")
        problems += expect_tree(before, box.snapshot(), {
            "d/gps/tour_tnw.gpx": LONG_TNW,
            LOG: run_log(box, "tour.gpx", "D:tour_tnw.gpx", VERSION_LISTING)})
        folders = [os.path.dirname(name) for name in unfinished]
        if folders != ["d/gps"]:
            problems.append(f"the unfinished files were {sorted(unfinished)}"
                            f", not one in d/gps")
        fail_if(problems)
