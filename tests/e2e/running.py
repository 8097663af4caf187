"""The tool caught during its run: started without waiting for it, fed
through the named pipes it reads, paused while it writes, and the unfinished
outputs it has made by then."""

import os
import select
import signal
import subprocess
import time
from pathlib import Path

from harness import CaseFailure
from sandbox import Result
from texts import LONG_END, LONG_START
from tool_constants import UNFINISHED


def hold_pipe(box, relative):
    """Opens the named pipe `relative` for reading and writing, without
    blocking: the tool's reads of it wait for what the case feeds into it,
    and its writes fill it until the case reads them (Wine opens a pipe that
    has no writer as an empty file). Returns the descriptor."""
    return os.open(box.path(relative), os.O_RDWR | os.O_NONBLOCK)


class Running:
    """The tool started in `box` with `args` (or another copy of it,
    `program`, or the whole `command`) without waiting for it, with each
    named pipe of `held` held open (hold_pipe) in `pipes`. `popen`
    overrides the arguments of the start, such as standard input, /dev/null
    by default. As a context manager it leaves nothing running, whatever the
    case did: at the end it closes the pipes it still holds and kills the
    tool if it still runs."""

    def __init__(self, box, args, held=(), program=None, command=None,
                 **popen):
        self.box = box
        # What the tool printed on standard error, as far as read_console
        # took it.
        self.printed = b""
        command = command or box.command(args)
        if program is not None:
            command[len(box.build.wrapper)] = str(program)
        popen = dict(dict(cwd=box.root, env=box.environment(),
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE), **popen)
        self.pipes = {relative: hold_pipe(box, relative) for relative in held}
        try:
            self.tool = subprocess.Popen(command, **popen)
        except BaseException:
            for pipe in self.pipes.values():
                os.close(pipe)
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for relative in list(self.pipes):
            self.end_input(relative)
        if self.tool.poll() is None:
            self.tool.kill()
            self.tool.wait()
        return False

    def feed(self, relative, data):
        """Writes `data` into the held pipe `relative` as the tool reads it;
        the case fails when the tool ends before it has taken everything."""
        pipe = self.pipes[relative]
        deadline = time.monotonic() + self.box.timeout()
        while data:
            self.expect_running(deadline, f"before it read {relative}")
            _, ready, _ = select.select([], [pipe], [], 0.1)
            if ready:
                try:
                    data = data[os.write(pipe, data):]
                except BlockingIOError:
                    pass

    def end_input(self, relative):
        """Closes the held pipe `relative`, so that the tool reads its end."""
        os.close(self.pipes.pop(relative))

    def wait_until(self, condition, what):
        """Waits until `condition()` holds while the tool runs; the case
        fails when the tool ends first or the time is up."""
        deadline = time.monotonic() + self.box.timeout()
        while not condition():
            self.expect_running(deadline, f"before {what}")
            time.sleep(0.01)

    def expect_running(self, deadline, when):
        """Fails the case when the tool has ended, or the time is up."""
        if self.tool.poll() is not None:
            result = self.finish()
            raise CaseFailure(f"the tool ended with status {result.status} "
                              f"{when}: {result.stderr!r}")
        if time.monotonic() > deadline:
            raise CaseFailure(f"the tool took too long {when}")

    def expect_waiting(self, what):
        """Fails the case when the tool ends within a moment: it must wait
        for `what`."""
        try:
            self.tool.wait(self.box.moment())
        except subprocess.TimeoutExpired:
            return
        raise CaseFailure(f"the tool ended with status {self.tool.returncode}"
                          f" without waiting for {what}")

    def read_console(self):
        """Takes what the tool has printed on standard error by now into
        `printed`, without waiting; returns all of it as compared."""
        stderr = self.tool.stderr
        while select.select([stderr], [], [], 0)[0]:
            part = os.read(stderr.fileno(), 1 << 16)
            if not part:
                break
            self.printed += part
        return self.box.console(self.printed)

    def kill(self, how=signal.SIGKILL):
        """Sends `how` to the tool and waits for its end; returns its
        Result."""
        self.tool.send_signal(how)
        return self.finish()

    def finish(self):
        """Waits for the tool to end; returns its Result."""
        try:
            stdout, stderr = self.tool.communicate(timeout=self.box.timeout())
        except subprocess.TimeoutExpired:
            self.tool.kill()
            self.tool.communicate()
            raise CaseFailure("the tool did not end") from None
        return Result(self.tool.returncode, stdout,
                      self.box.console(self.printed + (stderr or b"")))


def unfinished_files(box):
    """The unfinished outputs in the sandbox, relative path -> size."""
    found = {}
    for folder, _, files in os.walk(box.root):
        for name in files:
            full = os.path.join(folder, name)
            relative = Path(full).relative_to(box.root).as_posix()
            if UNFINISHED.search(relative):
                found[relative] = os.path.getsize(full)
    return found


def written_to(box, count=1):
    """A condition: `count` unfinished outputs exist and each holds bytes."""
    def holds():
        sizes = unfinished_files(box).values()
        return len(sizes) >= count and all(sizes)
    return holds


def without_unfinished(tree):
    return {path: value for path, value in tree.items()
            if not UNFINISHED.search(path)}


def run_paused_while_writing(box, args, at_pause, **start):
    """Runs the tool with `args` on tour.gpx, a named pipe that the case
    feeds with LONG_START; once the tool has written part of its output,
    calls `at_pause()`, then feeds LONG_END, ends the input and returns the
    tool's Result. `start` goes to Running."""
    with Running(box, args, held=["tour.gpx"], **start) as run:
        run.feed("tour.gpx", LONG_START)
        run.wait_until(written_to(box), "it wrote its output")
        at_pause()
        run.feed("tour.gpx", LONG_END)
        run.end_input("tour.gpx")
        return run.finish()

