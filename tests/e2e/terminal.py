"""The tool on a pseudo-terminal: the screen a user sees and the keys typed
at its prompt."""

import fcntl
import os
import re
import select
import struct
import subprocess
import termios
import time

from harness import CaseFailure
from running import Running
from sandbox import Result
from texts import PROMPT

# What a terminal adds around the text written to it: control sequences, and
# a CR before each line end.
TERMINAL_CONTROLS = re.compile(
    rb"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07|\r")
# Blanks at the end of a line, which a screen doesn't show.
LINE_END_BLANKS = re.compile(rb" +(?=\n)")


def run_on_terminal(box, args, keys):
    """Starts the tool with `args` in `box` with a pseudo-terminal as its
    standard input and standard error, as in a terminal window. Once the
    prompt shows, types each of `keys` a moment apart; the tool must still
    run before each, and end after the last. Returns its Result with what the
    screen showed as standard error, typing included."""
    terminal = Terminal()
    try:
        with Running(box, args, stdin=terminal.slave,
                     stderr=terminal.slave) as run:
            os.close(terminal.slave)
            tool = run.tool
            terminal.read(box.timeout(), lambda: PROMPT in terminal.screen)
            if PROMPT not in terminal.screen:
                raise CaseFailure(f"no prompt on the screen: "
                                  f"{terminal.screen!r}")
            for typed in keys:
                terminal.read(box.moment())
                if terminal.closed or tool.poll() is not None:
                    raise CaseFailure(f"the tool ended before {typed!r} was "
                                      "typed")
                os.write(terminal.master, typed)
            terminal.read(box.timeout(), lambda: tool.poll() is not None)
            try:
                tool.wait(box.timeout())
            except subprocess.TimeoutExpired:
                raise CaseFailure(f"the tool did not end when {keys[-1]!r} "
                                  "was typed") from None
            # What the tool wrote just before it ended may still be on its
            # way.
            terminal.read(0.2)
    finally:
        os.close(terminal.master)
    with tool.stdout:
        stdout = tool.stdout.read()
    shown = TERMINAL_CONTROLS.sub(b"", terminal.screen)
    return Result(tool.returncode, stdout, LINE_END_BLANKS.sub(b"", shown))


class Terminal:
    """A pseudo-terminal and what its screen has shown so far."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        self.screen = b""
        # Whether no program is left on the terminal, so that reads fail.
        self.closed = False
        # A screen wide and high enough that no line is wrapped or scrolled.
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ,
                    struct.pack("HHHH", 100, 1000, 0, 0))

    def read(self, seconds, done=lambda: False):
        """Adds what the terminal shows to the screen until `done()` holds,
        `seconds` have passed or no program is left on the terminal."""
        deadline = time.monotonic() + seconds
        while not (self.closed or done()) and time.monotonic() < deadline:
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if not ready:
                continue
            try:
                part = os.read(self.master, 4096)
            except OSError:
                part = b""
            self.closed = not part
            self.screen += part
