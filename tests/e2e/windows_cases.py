"""End-to-end cases of what Windows users meet, made with the Windows build
under wine: a file dropped onto the program, the defaults beside the exe, the
window that waits for Return, paths with drive letters and backslashes, and
the translation tables that ship with the program."""

import os
import shutil
import subprocess
import tempfile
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
    a blank, with the program in bin/ started by its C:\\ path, as Explorer
    starts a program that a file is dropped onto. The ANSI code page is 1252,
    that of a German or English Windows."""

    def __init__(self, build):
        self.build = build
        windows_temp = wine_output(build, ["cmd", "/c", "echo", "%TEMP%"])
        unix_temp = wine_output(build, ["winepath", "-u", windows_temp])
        self.root = Path(tempfile.mkdtemp(prefix="tarnwick e2e ",
                                          dir=unix_temp))
        self.windows_root = windows_temp + "\\" + self.root.name
        (self.root / "bin").mkdir()
        self.program = self.root / "bin" / build.tool.name
        shutil.copy2(build.tool, self.program)

    def windows_path(self, relative):
        """The Windows path of `relative`, a path in the sandbox."""
        return self.windows_root + "\\" + relative.replace("/", "\\")

    @property
    def program_path(self):
        return self.windows_path("bin/" + self.program.name)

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
    """A file dropped from a folder whose name holds an umlaut reaches the
    program in the ANSI code page (1252), and is read, edited and written
    beside itself under that name."""
    require_wine(build)
    with DriveCSandbox(build) as box:
        box.put({CONF: TABLE_CSV, "Österreich/tour.gpx": TOUR})
        dropped = box.windows_path("Österreich/tour.gpx").encode("cp1252")
        edited = box.windows_path("Österreich/tour_tnw.gpx").encode("cp1252")
        run_and_check(box, [box.windows_path("Österreich/tour.gpx")],
                      changes={"Österreich/tour_tnw.gpx": TOUR_TNW,
                               LOG: run_log(dropped, edited, listing=TABLE)})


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
