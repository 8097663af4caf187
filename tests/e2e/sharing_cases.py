"""End-to-end cases of an output that users and the system share: an output
written by a user other than its owner, in a folder that takes no new file
or a sticky one, with an extended attribute, or bind-mounted. Each is
written as the system keeps it: the right bytes, and its owner, group, mode
and attributes as they were."""

import os
import stat

from harness import Skip, collector
from privileges import (UNPRIVILEGED, as_user, mounted, second_user,
                        unprivileged_user)
from sandbox import (CONF, LOG, Sandbox, fail_if, give_extended_attribute,
                     run_and_check)
from texts import (LONG_EARLIER_OUTPUT, TABLE_CSV, TABLE_LISTING, TOUR,
                   TOUR_TNW, run_log)

CASES = []
case = collector(CASES)


def kept_as_before(path, before):
    """The ways the file at `path` lost the owner, group or mode that
    `before`, its status before the run, shows."""
    after = os.stat(path)
    problems = []
    for what, old, new in [("owner", before.st_uid, after.st_uid),
                           ("group", before.st_gid, after.st_gid),
                           ("mode", oct(stat.S_IMODE(before.st_mode)),
                            oct(stat.S_IMODE(after.st_mode)))]:
        if old != new:
            problems.append(f"{path}: {what} {old} became {new}")
    return problems


def open_to(box, uid, gid):
    """Lets the user `uid` reach the sandbox and write the run log beside
    the program."""
    os.chmod(box.root, 0o755)
    os.chown(box.path("bin"), uid, gid)


def output_changes(box, output):
    """The changes of a complete run on tour.gpx with the output at
    `output`, a path in the sandbox."""
    given = output.replace("/", box.build.separator)
    return {output: TOUR_TNW,
            LOG: run_log(box, "tour.gpx", given, TABLE_LISTING)}


@case
def folder_taking_no_new_file(build):
    """An output whose folder takes no new file, while the output itself may
    be written, is written in place: status 0, the right bytes, its owner
    and mode kept, and no other file in the folder."""
    with Sandbox(build) as box:
        box.put({CONF: TABLE_CSV, "tour.gpx": TOUR,
                 "out/tour.gpx": LONG_EARLIER_OUTPUT})
        os.chmod(box.path("out/tour.gpx"), 0o640)
        user = unprivileged_user(build, box)
        os.chmod(box.path("out"), 0o555)
        try:
            before = os.stat(box.path("out/tour.gpx"))
            output = f"out{build.separator}tour.gpx"
            run_and_check(box, ["tour.gpx", f"-o:{output}"],
                          changes=output_changes(box, "out/tour.gpx"),
                          **as_user(user))
            fail_if(kept_as_before(box.path("out/tour.gpx"), before))
        finally:
            os.chmod(box.path("out"), 0o755)


@case
def sticky_folder(build):
    """An output in a sticky folder that belongs to another user, who lets
    the running user write it, is written although the system refuses to
    replace another user's file there: status 0, the right bytes, its
    owner, group and mode kept."""
    uid, gid, _ = second_user(build)
    with Sandbox(build) as box:
        box.put({CONF: TABLE_CSV, "tour.gpx": TOUR,
                 "shared/tour.gpx": LONG_EARLIER_OUTPUT})
        open_to(box, uid, gid)
        os.chown(box.path("shared/tour.gpx"), UNPRIVILEGED, UNPRIVILEGED)
        os.chmod(box.path("shared/tour.gpx"), 0o666)
        os.chmod(box.path("shared"), 0o1777)
        before = os.stat(box.path("shared/tour.gpx"))
        run_and_check(box, ["tour.gpx", "-o:shared/tour.gpx"],
                      changes=output_changes(box, "shared/tour.gpx"),
                      **as_user(uid, gid))
        fail_if(kept_as_before(box.path("shared/tour.gpx"), before))


@case
def group_shared_output(build):
    """A group-shared output (owner nobody, the shared group, mode 660) that
    another member of the group writes keeps its owner, group and mode, so
    that its owner can still read it: status 0 and the right bytes."""
    uid, gid, shared = second_user(build)
    with Sandbox(build) as box:
        box.put({CONF: TABLE_CSV, "tour.gpx": TOUR,
                 "shared/tour.gpx": LONG_EARLIER_OUTPUT})
        open_to(box, uid, gid)
        os.chown(box.path("shared"), UNPRIVILEGED, shared)
        os.chmod(box.path("shared"), 0o2775)
        os.chown(box.path("shared/tour.gpx"), UNPRIVILEGED, shared)
        os.chmod(box.path("shared/tour.gpx"), 0o660)
        before = os.stat(box.path("shared/tour.gpx"))
        run_and_check(box, ["tour.gpx", "-o:shared/tour.gpx"],
                      changes=output_changes(box, "shared/tour.gpx"),
                      **as_user(uid, gid, [shared]))
        fail_if(kept_as_before(box.path("shared/tour.gpx"), before))


@case
def output_with_an_extended_attribute(build):
    """An output that carries an extended attribute (as ACLs and security
    labels are) keeps it, with its owner and mode: status 0 and the right
    bytes."""
    if build.windows:
        raise Skip("extended attributes are a POSIX matter; Windows keeps "
                   "a file's streams and ACL with the replace-file call")
    with Sandbox(build) as box:
        box.put({CONF: TABLE_CSV, "tour.gpx": TOUR,
                 "tour_tnw.gpx": LONG_EARLIER_OUTPUT})
        path = box.path("tour_tnw.gpx")
        give_extended_attribute(path)
        os.chmod(path, 0o604)
        user = unprivileged_user(build, box)
        before = os.stat(path)
        run_and_check(box, ["tour.gpx"],
                      changes=output_changes(box, "tour_tnw.gpx"),
                      **as_user(user))
        problems = kept_as_before(path, before)
        if os.listxattr(path) != ["user.tarnwick"] or os.getxattr(
                path, "user.tarnwick") != b"kept":
            problems.append(f"the attributes became {os.listxattr(path)}")
        fail_if(problems)


@case
def bind_mounted_output(build):
    """An output that is a bind mount of another file, which no rename can
    replace, is written in place: status 0, and the mounted file gets the
    right bytes; the file under the mount stays as it was."""
    if os.name != "posix" or build.windows:
        raise Skip("a bind mount is a Linux matter; Windows has none")
    with Sandbox(build) as box:
        box.put({CONF: TABLE_CSV, "tour.gpx": TOUR,
                 "data/real.gpx": LONG_EARLIER_OUTPUT,
                 "tour_tnw.gpx": b"under the mount\n"})
        with mounted(box.path("tour_tnw.gpx"), "--bind",
                     str(box.path("data/real.gpx")),
                     what="a file onto another"):
            before = os.stat(box.path("tour_tnw.gpx"))
            changes = output_changes(box, "tour_tnw.gpx")
            changes["data/real.gpx"] = TOUR_TNW
            run_and_check(box, ["tour.gpx"], changes=changes)
            problems = kept_as_before(box.path("tour_tnw.gpx"), before)
        if box.path("tour_tnw.gpx").read_bytes() != b"under the mount\n":
            problems.append("the file under the mount was written")
        fail_if(problems)
