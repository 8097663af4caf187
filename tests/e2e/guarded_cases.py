"""End-to-end cases of an output that others may reach while the run writes
it: another user's link in a sticky folder, names swapped by the folder's
owner, the group and every mode bit of a replaced file, unfinished names in
two PID namespaces, a kill as the copy over an earlier file begins, a
hangup under nohup, and a write to a closed pipe."""

import contextlib
import os
import select
import shutil
import signal
import stat
import subprocess
import time
from pathlib import Path

from harness import Case, CaseFailure, Skip, collector
from privileges import UNPRIVILEGED, as_user, second_user, unprivileged_user
from running import (Running, hold_pipe, run_paused_while_writing,
                     unfinished_files, without_unfinished, written_to)
from sandbox import (CONF, DIR, FIFO, LOG, AbsoluteSymlink, Sandbox, Symlink,
                     expect_run, expect_tree, fail_if, give_extended_attribute,
                     run_and_check, show_difference)
from texts import (LONG_EARLIER_OUTPUT, LONG_END, LONG_START, LONG_TNW,
                   TABLE_CSV, TABLE_LISTING, TOUR, TOUR_TNW, VERSION_CSV,
                   VERSION_LISTING, complete_run, report, run_log)
from tool_constants import UNFINISHED

CASES = []
case = collector(CASES)


def status_of(path):
    """The owner, group and mode of the file at `path`, not following a
    link."""
    status = os.lstat(path)
    return status.st_uid, status.st_gid, oct(stat.S_IMODE(status.st_mode))


def as_other_user(uid, gid, groups, action):
    """Calls `action()` in a child of the case that runs as the user `uid`
    with the group `gid` and the further `groups`, and returns the bytes it
    returns; an exception in it fails the case."""
    reading, writing = os.pipe()
    child = os.fork()
    if child == 0:
        os.close(reading)
        with os.fdopen(writing, "wb") as answer:
            try:
                os.setgroups(list(groups))
                os.setgid(gid)
                os.setuid(uid)
                answer.write(b"+" + (action() or b""))
            except BaseException as error:
                answer.write(b"-" + repr(error).encode())
        os._exit(0)
    os.close(writing)
    with os.fdopen(reading, "rb") as answer:
        got = answer.read()
    os.waitpid(child, 0)
    if not got.startswith(b"+"):
        raise CaseFailure(f"user {uid} could not do it: {got[1:]!r}")
    return got[1:]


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
            if not followed:
                owner = (other_uid, other_gid)
            elif user is None:
                owner = (os.geteuid(), os.getegid())
            else:
                owner = (user, user)
            os.lchown(box.path("public/out.gpx"), *owner)
            private = status_of(box.path("own/private.gpx"))
            log = run_log(box, "tour.gpx", "public/out.gpx", TABLE_LISTING)
            if followed:
                expected = {"changes": {"own/private.gpx": TOUR_TNW,
                                        LOG: log}}
            else:
                expected = {"status": 1, "changes": {LOG: log},
                            "stderr": report("IO-Error with file",
                                             "ios::failbit set",
                                             "public/out.gpx")}
            with links_protected():
                run_and_check(box, ["tour.gpx", "-o:public/out.gpx"],
                              **expected, **as_user(user))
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


# ---- Names swapped by the folder's owner while root writes ----

# A root-only file's bytes, which no file that another user may read must
# ever hold, and a root file that nothing may write.
SECRET = b"root's secret, which no other user may read\n"
VICTIM = b"root's file, which no run may write\n"
# The names to which the folder's owner moves the run's files.
MOVED_UNFINISHED = "moved.unfinished"
MOVED_OUTPUT = "moved-out.gpx"


def swap_for_links(folder, unfinished, secret, victim):
    """What the folder's owner does: moves the unfinished file and the
    output "out.gpx" in `folder` away, and puts links to `secret` and
    `victim` at their names."""
    os.rename(folder / unfinished, folder / MOVED_UNFINISHED)
    os.symlink(secret, folder / unfinished)
    os.rename(folder / "out.gpx", folder / MOVED_OUTPUT)
    os.symlink(victim, folder / "out.gpx")


def names_swapped_by_the_folders_owner(way):
    """A case of root writing a user's file in the user's folder, by `way`
    ("rename" or "copy"), while the user swaps the run's names for links."""

    def check(build):
        build.require_native("the folder's owner swaps names of a POSIX "
                             "folder for symbolic links")
        uid, gid, _ = second_user(build)
        with Sandbox(build) as box:
            box.put({CONF: VERSION_CSV, "tour.gpx": FIFO,
                     "home/out.gpx": LONG_EARLIER_OUTPUT,
                     "vault/secret": SECRET, "vault/victim.gpx": VICTIM})
            os.chmod(box.root, 0o755)
            os.chown(box.path("home"), uid, gid)
            os.chown(box.path("home/out.gpx"), uid, gid)
            os.chmod(box.path("home/out.gpx"), 0o644)
            if way == "copy":
                give_extended_attribute(box.path("home/out.gpx"))
            os.chmod(box.path("vault/secret"), 0o600)
            os.chmod(box.path("vault/victim.gpx"), 0o644)
            os.chmod(box.path("vault"), 0o700)
            roots = {name: status_of(box.path(name))
                     for name in ["vault/secret", "vault/victim.gpx"]}
            before = box.snapshot()
            taken = []

            def swap():
                [unfinished] = unfinished_files(box)
                taken.append(os.path.basename(unfinished))
                as_other_user(uid, gid, [], lambda: swap_for_links(
                    box.path("home"), taken[0], box.path("vault/secret"),
                    box.path("vault/victim.gpx")))

            result = run_paused_while_writing(
                box, ["tour.gpx", "-o:home/out.gpx"], swap)
            after = box.snapshot()
            secret_link = Symlink(str(box.path("vault/secret")))
            changes = {
                LOG: run_log(box, "tour.gpx", "home/out.gpx",
                             VERSION_LISTING),
                f"home/{MOVED_UNFINISHED}": LONG_TNW}
            if way == "rename":
                # The rename replaces the name "out.gpx" in the folder with
                # whatever the unfinished file's name holds by then: the
                # owner's link, itself, not the file it points at.
                changes.update({"home/out.gpx": secret_link,
                                f"home/{MOVED_OUTPUT}": LONG_EARLIER_OUTPUT})
            else:
                # The copy writes the earlier file that the run holds open,
                # under whatever name it has now, and leaves the names that
                # are no longer its files.
                changes.update({
                    "home/out.gpx": Symlink(str(box.path("vault/victim.gpx"))),
                    f"home/{taken[0]}": secret_link,
                    f"home/{MOVED_OUTPUT}": LONG_TNW})
            problems = expect_run(result, 0, b"")
            problems += expect_tree(before, after, changes)
            for name, kept in roots.items():
                if status_of(box.path(name)) != kept:
                    problems.append(f"{name}: owner, group and mode {kept} "
                                    f"became {status_of(box.path(name))}")
            problems += [f"{name} holds the secret" for name, value in
                         after.items() if name != "vault/secret" and
                         isinstance(value, bytes) and SECRET in value]
            fail_if(problems)

    return Case(f"names_swapped_by_the_folders_owner_{way}_way",
                f"Root writing a user's file in the user's folder (the "
                f"{way} way), while the user moves the unfinished file and "
                f"the output away and puts links to root's files at their "
                f"names, reads and writes nothing through those links: "
                f"status 0, root's files as they were, no other file holds "
                f"the secret's bytes, and the output is in the file that "
                f"the run held open.", check)


CASES += [names_swapped_by_the_folders_owner(way)
          for way in ["rename", "copy"]]


# ---- The group and every mode bit of a replaced output ----

# The bits of earlier outputs, set-user-ID, set-group-ID and sticky among
# them. Root keeps every one of them; a member of the file's group, who
# writes it, keeps those the system lets a writer keep, so its rows let the
# group write.
ROOTS_MODES = [0o7755, 0o6755, 0o4750, 0o2755, 0o2640, 0o1644, 0o0604]
MEMBERS_MODES = [0o7777, 0o6775, 0o4770, 0o2770, 0o2660, 0o1664, 0o0660]


def bits_kept_by_root(way):
    """A case of root replacing another user's file of every mode in
    ROOTS_MODES, by `way` ("rename" or "copy")."""

    def check(build):
        build.require_native("mode bits are a POSIX matter")
        uid, _, shared = second_user(build)
        problems = []
        for mode in ROOTS_MODES:
            with Sandbox(build) as box:
                box.put({CONF: TABLE_CSV, "tour.gpx": TOUR,
                         "tour_tnw.gpx": LONG_EARLIER_OUTPUT})
                path = box.path("tour_tnw.gpx")
                os.chown(path, uid, shared)
                os.chmod(path, mode)
                if way == "copy":
                    give_extended_attribute(path)
                run_and_check(box, ["tour.gpx"], changes=complete_run(
                    box, "tour.gpx", "tour_tnw.gpx"))
                if status_of(path) != (uid, shared, oct(mode)):
                    problems.append(f"{oct(mode)} of user {uid}, group "
                                    f"{shared} became {status_of(path)}")
        fail_if(problems, f"root's outputs replaced the {way} way")

    return Case(f"every_mode_bit_kept_by_root_{way}_way",
                f"An output that root replaces (the {way} way) keeps the "
                f"owner, the group and every mode bit of the earlier file, "
                f"set-user-ID, set-group-ID and sticky included.", check)


CASES += [bits_kept_by_root(way) for way in ["rename", "copy"]]


def written_by(path):
    """What a write by the calling user does to the file at `path`."""
    with open(path, "r+b") as file:
        file.write(b"x")
    return b""


@case
def mode_bits_kept_for_a_group_member(build):
    """An output of a group-shared folder that another member of the group
    replaces (the copy way) keeps its owner, its group and the mode bits
    that the system lets a writer keep, as a write of the member's own to a
    like file shows: set-user-ID and, with group execution, set-group-ID
    cleared, every other bit kept."""
    build.require_native("mode bits are a POSIX matter")
    uid, gid, shared = second_user(build)
    problems = []
    for mode in MEMBERS_MODES:
        with Sandbox(build) as box:
            box.put({CONF: TABLE_CSV, "tour.gpx": TOUR,
                     "shared/tour.gpx": LONG_EARLIER_OUTPUT,
                     "shared/like.gpx": LONG_EARLIER_OUTPUT})
            os.chmod(box.root, 0o755)
            os.chown(box.path("bin"), uid, gid)
            os.chown(box.path("shared"), UNPRIVILEGED, shared)
            os.chmod(box.path("shared"), 0o2775)
            for name in ["shared/tour.gpx", "shared/like.gpx"]:
                os.chown(box.path(name), UNPRIVILEGED, shared)
                os.chmod(box.path(name), mode)
            like = box.path("shared/like.gpx")
            as_other_user(uid, gid, [shared], lambda: written_by(like))
            expected = status_of(like)
            run_and_check(box, ["tour.gpx", "-o:shared/tour.gpx"],
                          changes={"shared/tour.gpx": TOUR_TNW,
                                   LOG: run_log(box, "tour.gpx",
                                                "shared/tour.gpx",
                                                TABLE_LISTING)},
                          **as_user(uid, gid, [shared]))
            got = status_of(box.path("shared/tour.gpx"))
            if got != expected:
                problems.append(f"{oct(mode)} became {got}, not {expected} "
                                f"as a write of the member's own leaves it")
    fail_if(problems)


# ---- Unfinished names in two PID namespaces ----

# Starts a program as the first process of a new PID namespace, ended with
# the starter.
NEW_PID_NAMESPACE = ["unshare", "--pid", "--fork", "--kill-child"]


def require_pid_namespaces(build):
    build.require_native("the unfinished name of the Windows build comes "
                         "from its own random source, not from process "
                         "numbers that a PID namespace repeats")
    build.require_unwrapped("a wrapper such as valgrind names its own files "
                            "in the temporary folder by the process number, "
                            "which the two runs share")
    if os.geteuid() != 0:
        raise Skip("only root can start the tool in a new PID namespace")
    if shutil.which("unshare") is None:
        raise Skip("unshare (util-linux) is not installed")
    tried = subprocess.run(NEW_PID_NAMESPACE + ["true"], capture_output=True)
    if tried.returncode != 0:
        raise Skip(f"no new PID namespace here: {tried.stderr!r}")


def child_of(pid):
    """The process that the process `pid` started."""
    path = f"/proc/{pid}/task/{pid}/children"
    return int(Path(path).read_text().split()[0])


def number_in_its_namespace(pid):
    """The process number that the process `pid` has in its own PID
    namespace."""
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("NSpid:"):
            return int(line.split()[-1])
    raise CaseFailure(f"the system shows no NSpid of process {pid}")


@case
def unfinished_names_in_two_pid_namespaces(build):
    """Two runs with the same process number, each the first process of a
    new PID namespace, held while they write their outputs in one folder,
    have unfinished files of different names, each "tarnwick-", sixteen
    hexadecimal digits and ".unfinished"; both end with status 0 and their
    complete outputs."""
    require_pid_namespaces(build)
    with Sandbox(build) as box:
        second = box.path("bin2") / box.program.name
        box.put({CONF: TABLE_CSV, "bin2/tarnwick.csv": TABLE_CSV,
                 "a.gpx": FIFO, "b.gpx": FIFO, "out": DIR})
        shutil.copy2(box.program, second)
        before = box.snapshot()
        commands = {name: NEW_PID_NAMESPACE + box.command(
            [f"{name}.gpx", f"-o:out/{name}.gpx"]) for name in "ab"}
        commands["b"][len(NEW_PID_NAMESPACE + box.build.wrapper)] = str(
            second)
        with (Running(box, [], held=["a.gpx"], command=commands["a"]) as a,
              Running(box, [], held=["b.gpx"], command=commands["b"]) as b):
            runs = {"a.gpx": a, "b.gpx": b}
            for name, run in runs.items():
                run.feed(name, LONG_START)
            a.wait_until(written_to(box, 2), "both wrote their outputs")
            numbers = {number_in_its_namespace(child_of(run.tool.pid))
                       for run in runs.values()}
            names = sorted(unfinished_files(box))
            for name, run in runs.items():
                run.feed(name, LONG_END)
                run.end_input(name)
            results = [run.finish() for run in runs.values()]
        problems = []
        if len(numbers) != 1:
            problems.append(f"the runs had the process numbers {numbers} "
                            f"in their namespaces, not one")
        if len(names) != 2 or not all(
                UNFINISHED.search(name) and name.startswith("out/")
                for name in names):
            problems.append(f"the unfinished files were {names}")
        for result in results:
            problems += expect_run(result, 0, b"")
        problems += expect_tree(before, box.snapshot(), {
            "out/a.gpx": LONG_TNW, "out/b.gpx": LONG_TNW,
            LOG: run_log(box, "a.gpx", "out/a.gpx", TABLE_LISTING),
            "bin2/tarnwick.log": run_log(
                box, "b.gpx", "out/b.gpx", TABLE_LISTING,
                conf=box.tool_path("bin2/tarnwick.csv"))})
        fail_if(problems)


# ---- A kill as the copy over an earlier file begins ----

# strace, attached to the running tool, holds it at the end of the copy's
# first call: a copy inside the kernel, or the first write of the copy by
# blocks where the kernel doesn't copy. The hold outlasts any case: the case
# kills the tool while it is held, then strace, which lets the tool end.
HOLD_MICROSECONDS = 60_000_000
HOLD_AT_THE_COPY = [
    "-e", "trace=copy_file_range,pwrite64",
    "-e", f"inject=pwrite64:delay_exit={HOLD_MICROSECONDS}:when=1"]
# How the copy goes: strace's rule for the kernel's copy call.
COPIES = [
    ("in_the_kernel",
     f"inject=copy_file_range:delay_exit={HOLD_MICROSECONDS}:when=1"),
    # As on a file system where the kernel doesn't copy.
    ("by_blocks", "inject=copy_file_range:error=EOPNOTSUPP"),
]
# An earlier output longer than the long input's output, so that a copy
# over it that has not been cut to length leaves no complete output there.
LONGER_EARLIER_OUTPUT = LONG_EARLIER_OUTPUT * 2


def require_strace():
    if shutil.which("strace") is None:
        raise Skip("strace is not installed; it holds the tool at the start "
                   "of its copy")
    tried = subprocess.run(["strace", "-o", "/dev/null", "true"],
                           capture_output=True)
    if tried.returncode != 0:
        raise Skip(f"strace can't trace here: {tried.stderr!r}")


@contextlib.contextmanager
def held_at_the_copy(run, copy_rule):
    """strace attached to the running tool while the case runs, holding it
    at the copy as `copy_rule` says; at the end strace is killed, which
    lets the tool go on, or end once it is killed."""
    strace = subprocess.Popen(
        ["strace", "-o", "/dev/null", "-p", str(run.tool.pid),
         *HOLD_AT_THE_COPY, "-e", copy_rule],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.PIPE)
    try:
        said = b""
        deadline = time.monotonic() + run.box.timeout()
        while b" attached" not in said:
            if strace.poll() is not None or time.monotonic() > deadline:
                raise CaseFailure(f"strace did not attach to the tool: "
                                  f"{said + strace.stderr.read()!r}")
            if select.select([strace.stderr], [], [], 0.01)[0]:
                said += os.read(strace.stderr.fileno(), 4096)
        yield
    finally:
        strace.kill()
        strace.wait()
        strace.stderr.close()


def killed_at_the_copy(box, args, earlier, copy_rule, **start):
    """Runs the tool with `args` on tour.gpx, a named pipe that the case
    feeds, holds it at its copy over the earlier output at `earlier` as
    `copy_rule` says, and kills it (SIGKILL) once the first bytes there are
    those of the new output; returns its Result."""
    begun = LONG_TNW[:64]

    def has_begun():
        with open(earlier, "rb") as file:
            return file.read(len(begun)) == begun

    with Running(box, args, held=["tour.gpx"], **start) as run:
        run.feed("tour.gpx", LONG_START)
        with held_at_the_copy(run, copy_rule):
            run.feed("tour.gpx", LONG_END)
            run.end_input("tour.gpx")
            run.wait_until(has_begun, "the copy over the earlier output "
                           "began")
            run.tool.kill()
        return run.finish()


def killed_as_the_copy_begins(copy, copy_rule):
    """A case of a kill as the copy over an earlier file begins, the copy
    made `copy`, as strace's `copy_rule` has it."""

    def check(build):
        build.require_native("strace holds a native program at a system call")
        build.require_unwrapped("a wrapper such as valgrind, killed, leaves "
                                "its own files in the temporary folder")
        uid, gid, shared = second_user(build)
        require_strace()
        with Sandbox(build) as box:
            box.put({CONF: VERSION_CSV, "tour.gpx": FIFO,
                     "shared/tour.gpx": LONGER_EARLIER_OUTPUT})
            os.chmod(box.root, 0o755)
            os.chown(box.path("bin"), uid, gid)
            os.chown(box.path("shared"), UNPRIVILEGED, shared)
            os.chmod(box.path("shared"), 0o2775)
            earlier = box.path("shared/tour.gpx")
            os.chown(earlier, UNPRIVILEGED, shared)
            os.chmod(earlier, 0o660)
            kept = status_of(earlier)
            before = box.snapshot()
            result = killed_at_the_copy(
                box, ["tour.gpx", "-o:shared/tour.gpx"], earlier, copy_rule,
                **as_user(uid, gid, [shared]))
            problems = expect_run(result, -signal.SIGKILL, b"")
            after = box.snapshot()
            output = after.pop("shared/tour.gpx")
            before.pop("shared/tour.gpx")
            problems += expect_tree(before, without_unfinished(after), {
                LOG: run_log(box, "tour.gpx", "shared/tour.gpx",
                             VERSION_LISTING)})
            if status_of(earlier) != kept:
                problems.append(f"the earlier output's owner, group and "
                                f"mode {kept} became {status_of(earlier)}")
            left = unfinished_files(box)
            if len(left) > 1:
                problems.append(f"unfinished files left: {left}")
            elif output != LONG_TNW:
                problems += complete_unfinished_file(box, left, uid, kept)
            fail_if(problems)

    how = copy.replace("_", " ")
    return Case(f"killed_as_the_copy_{copy}_begins_in_a_group_folder",
                f"A run of a group member that is killed (SIGKILL) just as "
                f"the copy ({how}) of its output over the group's earlier "
                f"output has begun leaves a complete version: the earlier "
                f"output is the complete new one, or an unfinished file "
                f"holds it with the earlier file's bits and group, so that "
                f"the earlier file's owner can read it.", check)


CASES += [killed_as_the_copy_begins(*row) for row in COPIES]


def complete_unfinished_file(box, left, uid, kept):
    """The ways in which the unfinished files `left` of a run of the user
    `uid` hold no complete output that the owner of the earlier file, whose
    owner, group and mode were `kept`, can read."""
    if len(left) != 1:
        return [f"the earlier output is not complete, and the unfinished "
                f"files are {left}"]
    path = box.path(next(iter(left)))
    problems = []
    owner, group, mode = kept
    if status_of(path) != (uid, group, mode):
        problems.append(f"the unfinished file has the owner, group and mode "
                        f"{status_of(path)}, not those of the run's user "
                        f"and of the earlier file, {(uid, group, mode)}")
    try:
        read = as_other_user(owner, owner, [group], path.read_bytes)
    except CaseFailure as failure:
        return problems + [f"the earlier file's owner can't read the "
                           f"unfinished file: {failure}"]
    if read != LONG_TNW:
        problems.append(f"the unfinished file is not the complete output: "
                        f"{show_difference(LONG_TNW, read)}")
    return problems


# ---- A hangup under nohup ----


def ignore_hangups():
    """What nohup does before it starts a program."""
    signal.signal(signal.SIGHUP, signal.SIG_IGN)


@case
def hangup_under_nohup_finishes(build):
    """A run started as nohup starts it, with SIGHUP ignored, that gets
    SIGHUP while it writes its output goes on: status 0, the complete
    output in the earlier one's place and no unfinished file."""
    build.require_native("nohup and SIGHUP are POSIX's")
    with Sandbox(build) as box:
        box.put({CONF: VERSION_CSV, "tour.gpx": FIFO,
                 "tour_tnw.gpx": LONG_EARLIER_OUTPUT})
        before = box.snapshot()
        with Running(box, ["tour.gpx"], held=["tour.gpx"],
                     preexec_fn=ignore_hangups) as run:
            run.feed("tour.gpx", LONG_START)
            run.wait_until(written_to(box), "it wrote its output")
            run.tool.send_signal(signal.SIGHUP)
            run.feed("tour.gpx", LONG_END)
            run.end_input("tour.gpx")
            result = run.finish()
        fail_if(expect_run(result, 0, b"") +
                expect_tree(before, box.snapshot(), complete_run(
                    box, "tour.gpx", "tour_tnw.gpx", output=LONG_TNW,
                    listing=VERSION_LISTING)))


# ---- A write to a closed pipe ----


def holds_bytes(stream):
    """Whether the pipe read as `stream` holds bytes to read."""
    return bool(select.select([stream], [], [], 0)[0])


def feed_while(run, data, going):
    """Feeds `data` into the held pipe tour.gpx while `going()` holds and
    the tool runs; returns what is left of it."""
    pipe = run.pipes["tour.gpx"]
    deadline = time.monotonic() + run.box.timeout()
    while data and going() and run.tool.poll() is None:
        if time.monotonic() > deadline:
            raise CaseFailure("the tool took too long to read its input")
        if select.select([], [pipe], [], 0.01)[1]:
            try:
                data = data[os.write(pipe, data):]
            except BlockingIOError:
                pass
    return data


def written_into_a_closed_pipe(box, args, reading_end):
    """Runs the tool with `args` on tour.gpx, a named pipe that the case
    feeds, until the tool has written into its output, a pipe whose reading
    end `reading_end(run)` gives the case; closes that end, feeds the rest
    of the input as far as the tool takes it and returns its Result."""
    with Running(box, args, held=["tour.gpx"]) as run:
        output = reading_end(run)
        rest = feed_while(run, LONG_START + LONG_END,
                          lambda: not holds_bytes(output))
        if not holds_bytes(output):
            raise CaseFailure("the tool wrote nothing into its output while "
                              "it read its input")
        output.close()
        feed_while(run, rest, lambda: True)
        run.end_input("tour.gpx")
        return run.finish()


# The outputs through which the tool writes to a pipe that the case closes:
# a named pipe, and a link to the tool's own standard output, as
# /proc/self/fd/1 names it, never the machine's /dev/stdout. Each row: the
# name, the files, the output, and the reading end of the pipe, taken from
# the running tool.
CLOSED_PIPES = [
    ("named_pipe", {"out.pipe": FIFO}, "out.pipe",
     lambda run: os.fdopen(hold_pipe(run.box, "out.pipe"), "rb")),
    ("standard_output", {"out.gpx": Symlink("/proc/self/fd/1")}, "out.gpx",
     lambda run: run.tool.stdout),
]


def write_to_a_closed_pipe(name, files, output, reading_end):
    """A case of an output pipe, `name`, that the case closes while the run
    writes to it; CLOSED_PIPES says what the other values are."""

    def check(build):
        build.require_native("a write to a pipe without a reader fails with "
                             "EPIPE and SIGPIPE on POSIX")
        with Sandbox(build) as box:
            box.put({CONF: VERSION_CSV, "tour.gpx": FIFO})
            box.put(files)
            before = box.snapshot()
            result = written_into_a_closed_pipe(
                box, ["tour.gpx", f"-o:{output}"], reading_end)
            fail_if(expect_run(result, 1, report("IO-Error with file",
                                                 "ios::badbit set", output)) +
                    expect_tree(before, box.snapshot(), {
                        LOG: run_log(box, "tour.gpx", output,
                                     VERSION_LISTING)}))

    return Case(f"write_to_a_closed_pipe_{name}",
                f"A write to an output pipe ({name.replace('_', ' ')}) whose "
                f"reader has closed it while the run writes fails instead of "
                f"ending the process: \"IO-Error with file\", \"ios::badbit "
                f"set\" and the output's path, status 1, and nothing left "
                f"behind.", check)


CASES += [write_to_a_closed_pipe(*row) for row in CLOSED_PIPES]
