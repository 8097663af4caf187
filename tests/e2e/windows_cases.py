"""End-to-end cases of what Windows users meet, made with the Windows build
under wine: a file dropped onto the program, the defaults beside the exe, the
window that waits for Return, paths with drive letters and backslashes, and
the translation tables that ship with the program."""

import fcntl
import os
import re
import select
import shutil
import struct
import subprocess
import tempfile
import termios
import time
from pathlib import Path

from e2e_support import (CONF, DIR, LOG, TABLE, TABLE_CSV, TOUR, TOUR_TNW,
                         CaseFailure, Result, Sandbox, Skip, collector,
                         expect_run, expect_tree, fail_if, read_until, report,
                         run_and_check, run_log, usage_text)

CASES = []
code_case = collector(CASES)

SHIPPED_TABLES = Path(__file__).resolve().parent.parent.parent / "data"
PROMPT = b"Press Return to exit"
# A table in the current directory that a run must not take for the default.
DECOY_CSV = b"Flag,Taken from the current directory\r\n"
VERSION_CSV = b"#Version;2\r\nFlag;Meeting point\r\nCampground;Camping\r\n"


def require_wine(build):
    if not build.emulated:
        raise Skip("a case of the Windows build under wine")


def wine_output(build, args):
    """What a wine program prints on standard output, without its line
    end."""
    done = subprocess.run(list(build.wrapper) + args, capture_output=True,
                          stdin=subprocess.DEVNULL, timeout=120,
                          env=dict(os.environ, WINEDEBUG="-all"))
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
        self.build = build
        windows_temp = wine_output(build, ["cmd", "/c", "echo", "%TEMP%"])
        unix_temp = wine_output(build, ["winepath", "-u", windows_temp])
        self.root = Path(tempfile.mkdtemp(prefix="tarnwick e2e ",
                                          dir=unix_temp))
        self.windows_root = windows_temp + "\\" + self.root.name
        self.program_folder = program_folder
        (self.root / program_folder).mkdir(parents=True)
        self.program = self.root / program_folder / build.tool.name
        shutil.copy2(build.tool, self.program)

    def windows_path(self, relative):
        """The Windows path of `relative`, a path in the sandbox."""
        return self.windows_root + "\\" + relative.replace("/", "\\")

    @property
    def program_path(self):
        return self.windows_path(self.program_folder + "/" + self.program.name)

    def command(self, args):
        return list(self.build.wrapper) + [self.program_path] + list(args)

    def environment(self):
        return dict(super().environment(), LC_ALL="C.UTF-8")


def shipped_table(name):
    """The bytes of a shipped table and its listing in the run log: every
    line but comments and the version line is one translation."""
    data = (SHIPPED_TABLES / name).read_bytes()
    listing = [tuple(line.split(b";", 1)) for line in data.split(b"\n")
               if line and not line.startswith(b";")
               and line != b"#Version;2"]
    return data, listing


@code_case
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
        dropped = box.windows_path("My Tours/tour.gpx")
        run_and_check(box, [dropped], changes={
            "My Tours/tour_tnw.gpx": TOUR_TNW,
            LOG: run_log(dropped, box.windows_path("My Tours/tour_tnw.gpx"),
                         listing=TABLE),
        })


@code_case
def double_click_waits_for_return(build):
    """Started without a file, as by a double click, the program shows the
    usage text and "too few arguments", and its window stays open until
    Return is pressed; then it ends with status 1."""
    require_wine(build)
    with DriveCSandbox(build) as box:
        box.put({CONF: TABLE_CSV})
        before = box.snapshot()
        tool = subprocess.Popen(box.command([]), cwd=box.root,
                                env=box.environment(), stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            seen = read_until(tool.stderr.fileno(), PROMPT,
                              time.monotonic() + box.timeout())
            if PROMPT not in seen:
                raise CaseFailure(f"no prompt in the window: {seen!r}")
            time.sleep(0.5)
            if tool.poll() is not None:
                raise CaseFailure("the window closed before Return was "
                                  "pressed")
            # The console hands a line over when Return ends it.
            tool.stdin.write(b"\r\n")
            tool.stdin.close()
            try:
                tool.wait(box.timeout())
            except subprocess.TimeoutExpired:
                raise CaseFailure("the program did not end when Return was "
                                  "pressed") from None
        finally:
            if tool.poll() is None:
                tool.kill()
            tool.wait()
        result = Result(tool.returncode, tool.stdout.read(),
                        box.console(seen + tool.stderr.read()))
        tool.stdout.close()
        tool.stderr.close()
        fail_if(expect_run(result, 1,
                           usage_text(build) + report("too few arguments"),
                           box) +
                expect_tree(before, box.snapshot(), {}, box))


@code_case
def paths_with_drive_letter_and_backslashes(build):
    """An input named with its drive letter and backslashes, a table and an
    output named with backslashes relative to the current directory: each
    is used as written, and the run log shows them so."""
    require_wine(build)
    with DriveCSandbox(build) as box:
        box.put({"tables/my table.csv": VERSION_CSV, "gps/tour.gpx": TOUR,
                 "out": DIR})
        source = box.windows_path("gps/tour.gpx")
        run_and_check(
            box, [f"-i:{source}", "-c:tables\\my table.csv",
                  "-o:out\\edited.gpx"],
            changes={"out/edited.gpx": TOUR_TNW,
                     LOG: run_log(source, "out\\edited.gpx",
                                  "tables\\my table.csv", version=(2, ";"),
                                  listing=TABLE)})


@code_case
def output_folder_missing(build):
    """An output path, with drive letter and backslashes, in a folder that
    does not exist gives "IO-Error with file" with "ios::failbit set"; no
    folder is made, and the run log is complete."""
    require_wine(build)
    with DriveCSandbox(build) as box:
        box.put({CONF: VERSION_CSV, "tour.gpx": TOUR})
        source = box.windows_path("tour.gpx")
        target = box.windows_path("no such folder/tour.gpx")
        run_and_check(box, [source, f"-o:{target}"], status=1,
                      stderr=report("IO-Error with file", "ios::failbit set"),
                      changes={LOG: run_log(source, target, version=(2, ";"),
                                            listing=TABLE)})


@code_case
def dropped_file_in_a_folder_with_an_umlaut(build):
    """A file dropped from a folder whose name holds an umlaut is read, edited
    and written beside itself under that name, and the run log holds its
    path in UTF-8."""
    require_wine(build)
    with DriveCSandbox(build) as box:
        box.put({CONF: TABLE_CSV, "Österreich/tour.gpx": TOUR})
        dropped = box.windows_path("Österreich/tour.gpx")
        run_and_check(box, [dropped],
                      changes={"Österreich/tour_tnw.gpx": TOUR_TNW,
                               LOG: run_log(dropped, box.windows_path(
                                   "Österreich/tour_tnw.gpx"), listing=TABLE)})


@code_case
def dropped_file_in_a_cyrillic_folder(build):
    """A file dropped from a folder named with characters outside the ANSI
    code page is read, edited and written beside itself; the run log holds
    both paths in UTF-8."""
    require_wine(build)
    with DriveCSandbox(build) as box:
        box.put({CONF: TABLE_CSV, "Дорога/tour.gpx": TOUR})
        dropped = box.windows_path("Дорога/tour.gpx")
        run_and_check(box, [dropped], changes={
            "Дорога/tour_tnw.gpx": TOUR_TNW,
            LOG: run_log(dropped, box.windows_path("Дорога/tour_tnw.gpx"),
                         listing=TABLE)})


@code_case
def look_alike_names_stay_apart(build):
    """Łódź.gpx is edited into Łódź_tnw.gpx; Lódz.gpx and Lódz_tnw.gpx, whose
    names the ANSI code page would take it for, are left alone."""
    require_wine(build)
    with DriveCSandbox(build) as box:
        other = TOUR.replace(b"<name>A", b"<name>other")
        box.put({CONF: TABLE_CSV, "gps/Łódź.gpx": TOUR, "gps/Lódz.gpx": other,
                 "gps/Lódz_tnw.gpx": b"<gpx>kept</gpx>\r\n"})
        dropped = box.windows_path("gps/Łódź.gpx")
        run_and_check(box, [dropped], changes={
            "gps/Łódź_tnw.gpx": TOUR_TNW,
            LOG: run_log(dropped, box.windows_path("gps/Łódź_tnw.gpx"),
                         listing=TABLE)})


@code_case
def output_in_a_cjk_folder_with_a_greek_table(build):
    """An output into a folder named in Japanese, with the table from a
    folder named in Greek: both are used by their names, and the run log
    shows them in UTF-8."""
    require_wine(build)
    with DriveCSandbox(build) as box:
        box.put({"Χάρτες/σύμβολα.csv": VERSION_CSV, "tour.gpx": TOUR,
                 "東京": DIR})
        source = box.windows_path("tour.gpx")
        table = box.windows_path("Χάρτες/σύμβολα.csv")
        target = box.windows_path("東京/旅行.gpx")
        run_and_check(box, [source, f"-c:{table}", f"-o:{target}"], changes={
            "東京/旅行.gpx": TOUR_TNW,
            LOG: run_log(source, target, table, version=(2, ";"),
                         listing=TABLE)})


@code_case
def missing_table_in_a_cyrillic_folder(build):
    """A table named in a Cyrillic folder that holds no such file gives
    "Can't read" with its path in UTF-8 on standard error."""
    require_wine(build)
    with DriveCSandbox(build) as box:
        box.put({"Карты": DIR, "tour.gpx": TOUR})
        source = box.windows_path("tour.gpx")
        table = box.windows_path("Карты/символы.csv")
        run_and_check(box, [source, f"-c:{table}"], status=1,
                      stderr=report("Can't read", table, "ios::failbit set"),
                      changes={LOG: run_log(source, box.windows_path(
                          "tour_tnw.gpx"), table)})


@code_case
def program_in_a_folder_outside_the_code_page(build):
    """A program that lies in a folder named in Cyrillic finds its default
    table beside itself and writes its run log there."""
    require_wine(build)
    with DriveCSandbox(build, program_folder="Дмитрий/Программы") as box:
        box.put({"Дмитрий/Программы/tarnwick.csv": TABLE_CSV,
                 "gps/tour.gpx": TOUR, "tarnwick.csv": DECOY_CSV})
        dropped = box.windows_path("gps/tour.gpx")
        run_and_check(box, [dropped], changes={
            "gps/tour_tnw.gpx": TOUR_TNW,
            "Дмитрий/Программы/tarnwick.log": run_log(
                dropped, box.windows_path("gps/tour_tnw.gpx"),
                listing=TABLE)})


# What a console adds around the text written to it: control sequences, and a
# CR before each line end.
CONSOLE_CONTROLS = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07|\r")


def read_terminal(master, deadline):
    """Reads what a terminal shows until the last program on it has ended
    (the read then fails) or the deadline has passed."""
    got = b""
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.2)
        if not ready:
            continue
        try:
            part = os.read(master, 4096)
        except OSError:
            break
        if not part:
            break
        got += part
    return got


@code_case
def console_shows_every_character(build):
    """On a console the report names a path in a Cyrillic folder with every
    character shown as it is, not as "?" or as the bytes of another code
    page."""
    require_wine(build)
    with DriveCSandbox(build) as box:
        box.put({"tour.gpx": TOUR})
        table = box.windows_path("Карты/символы.csv")
        master, slave = os.openpty()
        # A terminal wide enough that the report's line is not wrapped.
        fcntl.ioctl(slave, termios.TIOCSWINSZ,
                    struct.pack("HHHH", 25, 1000, 0, 0))
        tool = subprocess.Popen(
            box.command([box.windows_path("tour.gpx"), f"-c:{table}"]),
            cwd=box.root, env=box.environment(), stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=slave)
        os.close(slave)
        try:
            seen = read_terminal(master, time.monotonic() + box.timeout())
            tool.wait(box.timeout())
        finally:
            if tool.poll() is None:
                tool.kill()
            tool.wait()
            os.close(master)
            tool.stdout.close()
        shown = CONSOLE_CONTROLS.sub(b"", seen)
        want = report("Can't read", table, "ios::failbit set")
        if tool.returncode != 1 or shown != want:
            raise CaseFailure(f"status {tool.returncode}, console {seen!r}, "
                              f"expected {want!r}")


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


def device_output(first, second):
    return (DEVICE_GPX.replace(b"\n", b"\r\n")
            .replace(b"<name>001", b"<name>" + first + b" / 001")
            .replace(b"<name>002", b"<name>" + second + b" / 002"))


@code_case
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
        dropped = box.windows_path("gps/tour.gpx")
        edited = box.windows_path("gps/tour_tnw.gpx")
        for output, listing in [
                (device_output(b"Flag blue", b"Campground"), english_listing),
                (device_output("Flagge blau".encode(),
                               "Campingplatz".encode()), german_listing)]:
            run_and_check(box, [dropped], changes={
                "gps/tour_tnw.gpx": output,
                LOG: run_log(dropped, edited, version=(2, ";"),
                             listing=listing)})
            shutil.copyfile(box.path("bin/tarnwick-de.csv"), box.path(CONF))
