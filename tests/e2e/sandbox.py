"""The sandbox of a case: a fresh folder with the program in it, the entries
of its tree and their snapshots, and the checks of a run's status, console
text and tree."""

import dataclasses
import errno
import hashlib
import os
import shutil
import subprocess
import tempfile
from pathlib import Path

from harness import CaseFailure, Skip

# Files beside the program, relative to the sandbox.
CONF = "bin/tarnwick.csv"
LOG = "bin/tarnwick.log"

# A file of this size or more is compared by its digest (the memory case
# makes one); smaller ones by their bytes, so that a difference can be shown.
LARGE_FILE = 8 << 20

# ---- Tree entries besides plain bytes ----


class _Marker:
    def __init__(self, name):
        self.name = name

    def __repr__(self):
        return self.name


DIR = _Marker("DIR")  # a directory
FIFO = _Marker("FIFO")  # a named pipe
DEVICE = _Marker("DEVICE")  # a device node
ABSENT = _Marker("ABSENT")  # no file at all


@dataclasses.dataclass(frozen=True)
class Symlink:
    """A symbolic link to `target` (relative to the link's folder)."""

    target: str


@dataclasses.dataclass(frozen=True)
class AbsoluteSymlink:
    """A symbolic link that holds the absolute path of `target`, a path in the
    sandbox."""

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


# ---- The sandbox of a case ----


def snapshot(root):
    """Everything in the folder `root`: relative path -> bytes (or Digest),
    DIR, FIFO or Symlink."""
    tree = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            full = Path(folder) / name
            relative = full.relative_to(root).as_posix()
            if full.is_symlink():
                tree[relative] = Symlink(os.readlink(full))
            elif full.is_dir():
                tree[relative] = DIR
            elif full.is_fifo():
                tree[relative] = FIFO
            elif full.is_char_device() or full.is_block_device():
                tree[relative] = DEVICE
            else:
                tree[relative] = digest_of(full.read_bytes())
    return tree


@dataclasses.dataclass
class Result:
    """What a run of the tool gave: its exit status, its standard output
    and its console text."""

    status: int
    stdout: bytes
    stderr: bytes


class Sandbox:
    """A fresh temporary directory with the program in bin/ (or
    `program_folder`), removed at the end of the case. It is made in the
    folder `parent`, by default the system's temporary one, with a name that
    begins with `prefix`."""

    def __init__(self, build, program_folder="bin", parent=None,
                 prefix="tarnwick-e2e-"):
        self.build = build
        self.root = Path(tempfile.mkdtemp(prefix=prefix, dir=parent))
        self.program_folder = program_folder
        (self.root / program_folder).mkdir(parents=True)
        self.program = self.root / program_folder / build.tool.name
        shutil.copy2(build.tool, self.program)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.root, ignore_errors=True)
        return False

    def tool_path(self, relative):
        """The absolute path of `relative`, a path in the sandbox, as the tool
        names it: under an emulator on drive Z: with backslashes."""
        path = str(self.path(relative))
        if self.build.emulated:
            return "Z:" + path.replace("/", "\\")
        return path

    def beside_program(self, name):
        """The path of `name` beside the program, as the tool builds it."""
        return self.tool_path(f"{self.program_folder}/{name}")

    @property
    def default_conf(self):
        return self.beside_program("tarnwick.csv")

    def path(self, relative):
        return self.root / relative

    def put(self, files):
        """Creates `files`: relative path -> bytes, DIR, FIFO, Symlink,
        AbsoluteSymlink or Hardlink."""
        for relative, value in files.items():
            target = self.path(relative)
            target.parent.mkdir(parents=True, exist_ok=True)
            if value is DIR:
                target.mkdir(exist_ok=True)
            elif value is FIFO:
                os.mkfifo(target)
            elif isinstance(value, Symlink):
                os.symlink(value.target, target)
            elif isinstance(value, AbsoluteSymlink):
                os.symlink(self.path(value.target), target)
            elif isinstance(value, Hardlink):
                os.link(self.path(value.target), target)
            else:
                target.write_bytes(value)

    def snapshot(self):
        """Everything in the sandbox but the program, as snapshot() has
        it."""
        tree = snapshot(self.root)
        tree.pop(self.program.relative_to(self.root).as_posix(), None)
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

    def moment(self):
        """The seconds a user lets pass before typing: a tool that did not
        wait for it has ended by then, and a console may take what is typed
        for a key of its own until the tool waits for it."""
        return 2.0 if self.build.wrapper else 0.3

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
    return f"\n    expected {shown(expected)}\n    found    {shown(actual)}"


def shown(value):
    """A value of a tree entry as a failure shows it: a long byte string by
    its size and its start."""
    if isinstance(value, bytes) and len(value) > 200:
        return f"{len(value)} bytes, {value[:160]!r}..."
    return repr(value)


def give_extended_attribute(path):
    """Gives the file at `path` an extended attribute, which no new file
    carries, so that an output is copied over it; the case skips where the
    file system keeps none."""
    try:
        os.setxattr(path, "user.tarnwick", b"kept")
    except OSError as error:
        if error.errno in (errno.ENOTSUP, errno.EOPNOTSUPP):
            raise Skip("the file system keeps no extended attributes "
                       "here") from None
        raise


def expect_tree(before, after, changes):
    """Checks that the sandbox holds `before` with `changes` applied (path ->
    bytes, DIR, Symlink or ABSENT), and nothing else."""
    expected = dict(before)
    for relative, value in changes.items():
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


def expect_run(result, status, stderr):
    """Checks a run's status, its silence on standard output and its console
    text."""
    problems = []
    if result.status != status:
        problems.append(f"exit status {result.status}, expected {status}")
    if result.stdout:
        problems.append(f"standard output is not empty: {result.stdout!r}")
    if result.stderr != stderr:
        problems.append(
            f"standard error: {show_difference(stderr, result.stderr)}")
    return problems


def fail_if(problems, what=""):
    if problems:
        heading = f"{what}:\n" if what else ""
        raise CaseFailure(heading + "\n".join(problems))


def run_and_check(box, args, status=0, stderr=b"", changes=None, **popen):
    """Runs the tool and checks its status, its silence on standard output,
    its console text and every file of the sandbox."""
    before = box.snapshot()
    result = box.run(args, **popen)
    after = box.snapshot()
    fail_if(expect_run(result, status, stderr) +
            expect_tree(before, after, changes or {}))
    return result
