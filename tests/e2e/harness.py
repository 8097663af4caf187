"""The harness of the cases: the build they run on, the record of a case and
the decorator that collects it, and the exceptions by which a case skips or
fails."""

import dataclasses
import os
from pathlib import Path
from typing import Callable

# The status a case exits with when it can't be made on this build (CTest's
# SKIP_RETURN_CODE).
SKIP_STATUS = 77


class Skip(Exception):
    """Raised by a case that can't be made on this build; its text is the
    one-line reason."""


class CaseFailure(AssertionError):
    """Raised by a check that found the tool doing something else."""


@dataclasses.dataclass
class Build:
    """The build under test: the tool, the command put in front of it, and
    the programs and documents that come with it."""

    tool: Path
    wrapper: list
    # The licence file and the German manual (or a web page) as the package
    # of this build ships them, named in the usage text.
    licence_file: str
    german_manual: str
    # The program that writes what the plain steps make of a file, built
    # beside the tool for the same platform.
    plain_steps: Path = None
    # The Windows program that holds a file open, sharing its writing but
    # not its removal, until its standard input ends.
    hold_file: Path = None
    # The folder of those documents, seen from the program's folder (or
    # absolute); empty where the usage text gives their names alone.
    document_folder: str = ""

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

    @property
    def separator(self):
        """The separator of folders in a path that the tool is given."""
        return "\\" if self.windows else "/"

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


@dataclasses.dataclass
class Case:
    """A case: its name, the sentence that says what it shows (and more, if
    need be), and the function of the build that runs it."""

    name: str
    doc: str
    run: Callable
    # Whether the case changes a setting of the whole machine, so that it
    # runs while no other case of the build does (CTest's RUN_SERIAL).
    serial: bool = False


def collector(cases, serial=False):
    """A decorator that adds a function of the build to `cases`, named by its
    name and described by its docstring; `serial` marks the cases that run
    alone."""

    def add(function):
        cases.append(Case(function.__name__, function.__doc__, function,
                          serial))
        return function

    return add
