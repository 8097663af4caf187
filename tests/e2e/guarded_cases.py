"""End-to-end cases of an output that others may reach while the run writes
it: another user's link in a sticky folder."""

import contextlib
import os
import stat
from pathlib import Path

from e2e_support import (CONF, DIR, LOG, LONG_EARLIER_OUTPUT, TABLE_CSV,
                         TABLE_LISTING, TOUR, TOUR_TNW, AbsoluteSymlink, Case,
                         CaseFailure, Sandbox, Skip, as_user, collector,
                         report, run_and_check, run_log, second_user,
                         unprivileged_user)

CASES = []
case = collector(CASES)


def status_of(path):
    """The owner, group and mode of the file at `path`, not following a
    link."""
    status = os.lstat(path)
    return status.st_uid, status.st_gid, oct(stat.S_IMODE(status.st_mode))


# ---- Another user's link in a sticky folder ----

PROTECTED_SYMLINKS = Path("/proc/sys/fs/protected_symlinks")


@contextlib.contextmanager
def links_protected():
    """fs.protected_symlinks set while the case runs: where it is 0, root
    sets it to 1 and puts it back at the end; anyone else skips."""
    try:
        value = PROTECTED_SYMLINKS.read_text().strip()
    except OSError as error:
        raise Skip(f"the system has no fs.protected_symlinks: {error}") \
            from None
    if value != "0":
        yield
        return
    if os.geteuid() != 0:
        raise Skip("fs.protected_symlinks is 0 here, and only root may set "
                   "it")
    PROTECTED_SYMLINKS.write_text("1")
    try:
        yield
    finally:
        PROTECTED_SYMLINKS.write_text(value)


def link_in_a_sticky_folder(runner, link_owner):
    """A case of a link at the output path in a sticky world-writable folder
    of root's, made by `link_owner` ("another user" or "the running user")
    and pointing at the running user's private file; `runner` ("nobody" or
    "root") runs the tool."""
    followed = link_owner == "the running user"

    def check(build):
        build.require_native("fs.protected_symlinks is Linux's")
        other_uid, other_gid, _ = second_user(build)
        with Sandbox(build) as box:
            box.put({CONF: TABLE_CSV, "tour.gpx": TOUR,
                     "own/private.gpx": LONG_EARLIER_OUTPUT, "public": DIR,
                     "public/out.gpx": AbsoluteSymlink("own/private.gpx")})
            os.chmod(box.path("own/private.gpx"), 0o600)
            os.chmod(box.path("own"), 0o700)
            user = unprivileged_user(build, box) if runner == "nobody" \
                else None
            os.chown(box.path("public"), 0, 0)
            os.chmod(box.path("public"), 0o1777)
            owner = (os.geteuid(), os.getegid()) if user is None else (
                user, user)
            if not followed:
                owner = (other_uid, other_gid)
            os.lchown(box.path("public/out.gpx"), *owner)
            private = status_of(box.path("own/private.gpx"))
            log = run_log(box, "tour.gpx", "public/out.gpx", TABLE_LISTING)
            with links_protected():
                if followed:
                    run_and_check(box, ["tour.gpx", "-o:public/out.gpx"],
                                  changes={"own/private.gpx": TOUR_TNW,
                                           LOG: log}, **as_user(user))
                else:
                    run_and_check(box, ["tour.gpx", "-o:public/out.gpx"],
                                  status=1,
                                  stderr=report("IO-Error with file",
                                                "ios::failbit set",
                                                "public/out.gpx"),
                                  changes={LOG: log}, **as_user(user))
            after = status_of(box.path("own/private.gpx"))
            if after != private:
                raise CaseFailure(f"the private file's owner, group and "
                                  f"mode {private} became {after}")

    name = "own" if followed else "others"
    what = ("is followed as the system follows it: the private file gets the "
            "output, status 0" if followed else
            "is refused by the system, as fs.protected_symlinks has it: "
            "\"IO-Error with file\", \"ios::failbit set\" and the link's path,"
            " status 1, the private file unchanged and no unfinished file")
    return Case(f"{name}_link_in_a_sticky_folder_as_{runner}",
                f"With fs.protected_symlinks, a link at the output path in a "
                f"sticky world-writable folder, made by {link_owner} and "
                f"pointing at the private file of {runner}, who runs the "
                f"tool, {what}.", check, serial=True)


CASES += [link_in_a_sticky_folder(runner, owner)
          for runner in ["nobody", "root"]
          for owner in ["another user", "the running user"]]

