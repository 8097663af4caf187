"""Privileges: the users and groups a case runs the tool as, the file systems
it mounts and the device nodes it makes for itself, each as far as the user
who runs the cases may."""

import contextlib
import fcntl
import os
import stat
import subprocess
import tempfile

from harness import Skip

# The user a case runs the tool as, when it runs as root, so that permission
# bits count.
UNPRIVILEGED = 65534  # nobody
# A second user, and a group that it shares with nobody, for the cases of
# files that users share. Root makes them at the first case that needs them,
# on the machine, and leaves them there.
SECOND_USER = "tarnwick-e2e"
SHARED_GROUP = "tarnwick-e2e-shared"


def unprivileged_user(build, box):
    """The user to run as, so that permission bits count: nobody when
    running as root, with every file of the sandbox given to it, else the
    user itself (None)."""
    if os.name != "posix":
        raise Skip("permission bits are a POSIX matter")
    if os.geteuid() != 0:
        return None
    if build.emulated:
        raise Skip("Wine's prefix belongs to root, so Wine can't run as "
                   "another user")
    for folder, dirs, files in os.walk(box.root):
        for name in [folder] + [os.path.join(folder, n) for n in dirs + files]:
            os.lchown(name, UNPRIVILEGED, UNPRIVILEGED)
    return UNPRIVILEGED


def second_user(build):
    """The second user's id, the id of its own group and that of the group
    it shares with nobody, made if need be."""
    if os.name != "posix":
        raise Skip("users and groups of files are a POSIX matter")
    if os.geteuid() != 0:
        raise Skip("only root can make a second user and a shared group, "
                   "and run the tool as them")
    if build.emulated:
        raise Skip("Wine's prefix belongs to root, so Wine can't run as "
                   "another user")
    import grp
    import pwd

    # Cases run at the same time make them one after the other.
    lock_path = os.path.join(tempfile.gettempdir(), "tarnwick-e2e-users.lock")
    with open(lock_path, "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        for command, name in [(["groupadd", "--system"], SHARED_GROUP),
                              (["useradd", "--system", "--user-group",
                                "--no-create-home", "--shell",
                                "/usr/sbin/nologin"], SECOND_USER)]:
            lookup = grp.getgrnam if name == SHARED_GROUP else pwd.getpwnam
            try:
                lookup(name)
                continue
            except KeyError:
                pass
            try:
                made = subprocess.run(command + [name], capture_output=True)
            except OSError as error:
                raise Skip(f"{command[0]} can't be run: {error}") from None
            if made.returncode != 0:
                raise Skip(f"{command[0]} {name} failed: {made.stderr!r}")
    user = pwd.getpwnam(SECOND_USER)
    return user.pw_uid, user.pw_gid, grp.getgrnam(SHARED_GROUP).gr_gid


@contextlib.contextmanager
def mounted(mount_point, *arguments, what):
    """Mounts `what`, as mount's `arguments` say, on `mount_point` while the
    case runs, and unmounts it at the end; the case skips where that can't
    be done."""
    if os.name != "posix" or os.geteuid() != 0:
        raise Skip(f"mounting {what} needs root")
    done = subprocess.run(["mount", *arguments, str(mount_point)],
                          capture_output=True)
    if done.returncode != 0:
        raise Skip(f"{what} can't be mounted here: {done.stderr!r}")
    try:
        yield
    finally:
        subprocess.run(["umount", str(mount_point)], check=True)


def small_file_system(mount_point, size="1m"):
    """A file system of `size` bytes, empty, mounted on `mount_point` while
    the case runs."""
    return mounted(mount_point, "-t", "tmpfs", "-o", f"size={size}",
                   "tarnwick-e2e", what="a small file system")


def as_user(user, group=None, groups=()):
    """The arguments that run the tool as `user` (None: as the user running
    the case) with `group` (by default the user's id) and further
    `groups`."""
    if user is None:
        return {}
    return {"user": user, "group": user if group is None else group,
            "extra_groups": list(groups)}


def own_device(box, relative, kind):
    """Makes `relative` in the sandbox the null device ("null") or the full
    one ("full") for the case alone. Root makes a device node of the case's
    own, so that a run that took the device's place would take that node's,
    never the machine's; another user, who can't make one, gets a link to
    the machine's device, which it can't replace."""
    if os.name != "posix":
        raise Skip("device nodes are a POSIX matter")
    path = box.path(relative)
    if os.geteuid() != 0:
        os.symlink(f"/dev/{kind}", path)
        return
    numbers = {"null": (1, 3), "full": (1, 7)}[kind]
    os.mknod(path, 0o666 | stat.S_IFCHR, os.makedev(*numbers))
