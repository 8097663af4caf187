"""Support for the end-to-end cases: the build under test, a sandbox per case,
the texts the tool prints and writes, and the checks of a run."""

import dataclasses
import hashlib
import os
import select
import shutil
import subprocess
import tempfile
import time
from pathlib import Path
from typing import Callable

# The status a case exits with when it can't be made on this build (CTest's
# SKIP_RETURN_CODE).
SKIP_STATUS = 77

HERE = Path(__file__).resolve().parent
FIXTURES = HERE / "fixtures"
# The folder of the GPX corpus, as the build names it; run_e2e.py sets it
# from its command line before it loads the cases.
CORPUS = None

# The tool's version, which its banner shows; run_e2e.py sets it from its
# command line.
VERSION = None

# Files beside the program, relative to the sandbox.
CONF = "bin/tarnwick.csv"
LOG = "bin/tarnwick.log"

# A file of this size or more is compared by its digest (the memory case
# makes one); smaller ones by their bytes, so that a difference can be shown.
LARGE_FILE = 8 << 20


class Skip(Exception):
    """Raised by a case that can't be made on this build; its text is the
    one-line reason."""


class CaseFailure(AssertionError):
    """Raised by a check that found the tool doing something else."""


# ---- Tree entries besides plain bytes ----


class _Marker:
    def __init__(self, name):
        self.name = name

    def __repr__(self):
        return self.name


DIR = _Marker("DIR")  # a directory
FIFO = _Marker("FIFO")  # a named pipe
ABSENT = _Marker("ABSENT")  # no file at all


@dataclasses.dataclass(frozen=True)
class Symlink:
    """A symbolic link to `target` (relative to the link's folder)."""

    target: str


@dataclasses.dataclass(frozen=True)
class Hardlink:
    """A second name for the file at `target` (relative to the sandbox)."""

    target: str


@dataclasses.dataclass(frozen=True)
class Digest:
    """A large file, known by its size and SHA-256."""

    size: int
    sha256: str


def digest_of(data):
    if len(data) < LARGE_FILE:
        return data
    return Digest(len(data), hashlib.sha256(data).hexdigest())


# ---- The build under test ----


@dataclasses.dataclass
class Build:
    tool: Path
    wrapper: list
    german_page: str
    # The program that writes what the plain steps make of a file, built
    # beside the tool for the same platform.
    plain_steps: Path = None

    @property
    def windows(self):
        """The tool is a Windows program."""
        return self.tool.suffix.lower() == ".exe"

    @property
    def emulated(self):
        """A Windows program run through an emulator on POSIX."""
        return self.windows and bool(self.wrapper) and os.name == "posix"

    @property
    def native_posix(self):
        return not self.windows and os.name == "posix"

    def directory_failure(self):
        """The failure text for a directory named as a file to read: POSIX
        opens a directory and fails to read it, Windows fails to open it."""
        return "ios::failbit set" if self.windows else "ios::badbit set"

    def require_native(self, reason):
        if not self.native_posix:
            raise Skip(reason)

    def require_unwrapped(self, reason):
        if self.wrapper:
            raise Skip(reason)


# ---- Texts of the tool ----


def usage_text(build):
    """The banner, licence notice and usage text, ending with its empty line."""
    return (
        "Tarnwick Vers.:" + VERSION + "\n"
        "\n"
        "Copyright (c) 2026 The tarnwick developers\n"
        "Free software under the MIT License; see the file LICENSE.\n"
        "It comes with absolutely no warranty.\n"
        "usage: tarnwick [infile] [-i:infile] [-o:outfile] "
        "[-c:configurationfile]\n"
        "This program adds the name of a waypoint symbol to the waypoint name\n"
        "You need to provide at least the path of the original file,\n"
        "either with or without '-i:'\n"
        "If you do not provide a outputfile a '_tnw' will be added to the "
        "infilename.\n"
        "If you do not provide a configurationfile, tarnwick.csv will be used\n"
        "this way you can just drop the infile on the program\n"
        "For more information see the readme.pdf provided\n"
        "Weitere Informationen auf Deutsch: <" + build.german_page + ">\n"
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


def usage_report(message):
    """The usage text followed by a report with two empty details."""
    return lambda box: usage_text(box.build) + report(message)


def to_bytes(text):
    return text if isinstance(text, bytes) else os.fsencode(text)


DEFAULT_CONF = object()


def run_log(input_path, output_path, conf=DEFAULT_CONF, version=None,
            listing=None):
    """The run log a run should leave, as a function of the sandbox.

    `version` is (number, separators) for the two version lines; `listing` is
    the table as (symbol, name) pairs, or None when the run ends before the
    listing is written."""

    def make(box):
        conf_path = box.default_conf if conf is DEFAULT_CONF else conf
        lines = [
            b"Parameter: Input:  " + to_bytes(input_path),
            b"           Output: " + to_bytes(output_path),
            b"           Conf:   " + to_bytes(conf_path),
        ]
        if version is not None:
            lines.append(b"Version:" + str(version[0]).encode())
            lines.append(b"Separator: " + to_bytes(version[1]))
        if listing is not None:
            lines.append(b"Translation:")
            for index, (symbol, name) in enumerate(listing):
                lines.append(b"%d : %s -> %s" %
                             (index, to_bytes(symbol), to_bytes(name)))
        return b"".join(line + b"\r\n" for line in lines)

    return make


def fixture(name):
    return (FIXTURES / name).read_bytes()


def resolve(value, box):
    """A case's expectation: the value itself, or what a function of the
    sandbox gives for it."""
    return value(box) if callable(value) else value


# ---- The sandbox of a case ----


@dataclasses.dataclass
class Result:
    status: int
    stdout: bytes
    stderr: bytes


class Sandbox:
    """A fresh temporary directory with the program in bin/, removed at the
    end of the case."""

    def __init__(self, build):
        self.build = build
        self.root = Path(tempfile.mkdtemp(prefix="tarnwick-e2e-"))
        (self.root / "bin").mkdir()
        self.program = self.root / "bin" / build.tool.name
        shutil.copy2(build.tool, self.program)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.root, ignore_errors=True)
        return False

    @property
    def program_path(self):
        """The program path as the tool receives it in its argument vector."""
        if self.build.emulated:
            return "Z:" + str(self.program).replace("/", "\\")
        return str(self.program)

    def beside_program(self, name):
        """The path of `name` beside the program, as the tool builds it."""
        separators = "\\" if self.build.windows else "\\/"
        path = self.program_path
        cut = max(path.rfind(s) for s in separators)
        return path[: cut + 1] + name

    @property
    def default_conf(self):
        return self.beside_program("tarnwick.csv")

    def path(self, relative):
        return self.root / relative

    def put(self, files):
        """Creates `files`: relative path -> bytes, DIR, FIFO, Symlink or
        Hardlink."""
        for relative, value in files.items():
            target = self.path(relative)
            target.parent.mkdir(parents=True, exist_ok=True)
            if value is DIR:
                target.mkdir(exist_ok=True)
            elif value is FIFO:
                os.mkfifo(target)
            elif isinstance(value, Symlink):
                os.symlink(value.target, target)
            elif isinstance(value, Hardlink):
                os.link(self.path(value.target), target)
            else:
                target.write_bytes(value)

    def snapshot(self):
        """Everything in the sandbox but the program: relative path -> bytes
        (or Digest), DIR, FIFO or Symlink."""
        tree = {}
        for folder, dirs, files in os.walk(self.root):
            for name in dirs + files:
                full = Path(folder) / name
                relative = full.relative_to(self.root).as_posix()
                if full == self.program:
                    continue
                if full.is_symlink():
                    tree[relative] = Symlink(os.readlink(full))
                elif full.is_dir():
                    tree[relative] = DIR
                elif full.is_fifo():
                    tree[relative] = FIFO
                else:
                    tree[relative] = digest_of(full.read_bytes())
        return tree

    def command(self, args):
        return list(self.build.wrapper) + [str(self.program)] + list(args)

    def environment(self):
        env = dict(os.environ)
        if self.build.emulated:
            env.setdefault("WINEDEBUG", "-all")
        return env

    def timeout(self, native_seconds=10):
        return native_seconds * (12 if self.build.wrapper else 1)

    def run(self, args, timeout=None, command=None, **popen):
        """Runs the program with `args` in the sandbox (or the whole
        `command`), standard input /dev/null and the current directory the
        sandbox's unless `popen` says otherwise."""
        popen.setdefault("stdin", subprocess.DEVNULL)
        popen.setdefault("cwd", self.root)
        seconds = timeout or self.timeout()
        try:
            done = subprocess.run(
                command or self.command(args),
                env=self.environment(), capture_output=True, timeout=seconds,
                **popen)
        except subprocess.TimeoutExpired as expired:
            raise CaseFailure(
                f"the tool did not end within {seconds} s; standard error so "
                f"far: {expired.stderr!r}") from None
        return Result(done.returncode, done.stdout, self.console(done.stderr))

    def console(self, text):
        """Console text as compared: the Windows build may end its lines
        with CR LF."""
        if self.build.windows:
            return text.replace(b"\r\n", b"\n")
        return text


# ---- Checks ----


def show_difference(expected, actual):
    """Where two byte strings part, with a little context on either side."""
    if isinstance(expected, bytes) and isinstance(actual, bytes):
        at = next((i for i, (a, b) in enumerate(zip(expected, actual))
                   if a != b), min(len(expected), len(actual)))
        if len(expected) + len(actual) > 400:
            start = max(0, at - 80)
            return (f"{len(expected)} bytes expected, {len(actual)} found; "
                    f"they part at byte {at}:\n"
                    f"    expected ...{expected[start:at + 80]!r}\n"
                    f"    found    ...{actual[start:at + 80]!r}")
    return f"\n    expected {expected!r}\n    found    {actual!r}"


def expect_tree(before, after, changes, box):
    """Checks that the sandbox holds `before` with `changes` applied (path ->
    bytes, DIR, Symlink or ABSENT), and nothing else."""
    expected = dict(before)
    for relative, value in changes.items():
        value = resolve(value, box)
        if value is ABSENT:
            expected.pop(relative, None)
        else:
            expected[relative] = digest_of(value) if isinstance(
                value, bytes) else value
    problems = []
    for relative in sorted(set(expected) | set(after)):
        want = expected.get(relative, ABSENT)
        got = after.get(relative, ABSENT)
        if want != got:
            problems.append(f"{relative}: {show_difference(want, got)}")
    return problems


def expect_run(result, status, stderr, box):
    problems = []
    if result.status != status:
        problems.append(f"exit status {result.status}, expected {status}")
    if result.stdout:
        problems.append(f"standard output is not empty: {result.stdout!r}")
    want = resolve(stderr, box)
    if result.stderr != want:
        problems.append(
            f"standard error: {show_difference(want, result.stderr)}")
    return problems


def fail_if(problems, what=""):
    if problems:
        heading = f"{what}:\n" if what else ""
        raise CaseFailure(heading + "\n".join(problems))


def run_and_check(box, args, status=0, stderr=b"", changes=None, **popen):
    """Runs the tool and checks its status, its silence on standard output,
    its console text and every file of the sandbox."""
    before = box.snapshot()
    result = box.run(resolve(args, box), **popen)
    after = box.snapshot()
    fail_if(expect_run(result, status, stderr, box) +
            expect_tree(before, after, changes or {}, box))
    return result


# ---- Cases ----


@dataclasses.dataclass
class Case:
    """A case given as data: the files it starts from, the arguments, and
    what the run should leave behind (files not named stay as they were)."""

    name: str
    doc: str
    args: object
    files: dict = dataclasses.field(default_factory=dict)
    status: int = 0
    stderr: object = b""
    changes: dict = dataclasses.field(default_factory=dict)
    # Why the case is made on native POSIX builds only, if it is.
    native_only: str = ""

    def run(self, build):
        if self.native_only:
            build.require_native(self.native_only)
        with Sandbox(build) as box:
            box.put(self.files)
            run_and_check(box, self.args, self.status, self.stderr,
                          self.changes)


@dataclasses.dataclass
class CodeCase:
    """A case that needs code: a function of the build."""

    name: str
    function: Callable

    @property
    def doc(self):
        return self.function.__doc__

    def run(self, build):
        self.function(build)


def collector(cases):
    """A decorator that adds a function to `cases` as a CodeCase."""

    def add(function):
        cases.append(CodeCase(function.__name__, function))
        return function

    return add


# ---- Console helpers for a terminal ----


def read_until(stream, marker, deadline):
    """Reads from the file descriptor `stream` until `marker` has come or the
    deadline has passed; returns what was read."""
    got = b""
    while marker not in got:
        left = deadline - time.monotonic()
        if left <= 0:
            break
        ready, _, _ = select.select([stream], [], [], left)
        if not ready:
            continue
        part = os.read(stream, 4096)
        if not part:
            break
        got += part
    return got


# ---- The small files most cases start from ----

# The table of the worked examples, and its listing in the run log.
TABLE_CSV = fixture("worked_examples.csv")
TABLE = [("Flag", "Meeting point"), ("Campground", "Camping")]

# One waypoint on a line of its own, with LF line ends, and its edited copy.
TOUR = b"<gpx>\n<wpt lat='1' lon='2'><name>A</name><sym>Flag</sym></wpt>\n</gpx>\n"
TOUR_TNW = (b"<gpx>\r\n<wpt lat='1' lon='2'><name>Meeting point / A</name>"
            b"<sym>Flag</sym></wpt>\r\n</gpx>\r\n")


def complete_run(input_path, output_path, conf=DEFAULT_CONF, listing=None,
                 version=None, output=TOUR_TNW):
    """The changes of a complete run: the output file written and the run log
    with every line."""
    return {
        os.path.normpath(output_path): output,
        LOG: run_log(input_path, output_path, conf, version,
                     TABLE if listing is None else listing),
    }
