"""One table of output targets, run through both front ends that write
through files/: quorvane-cli --save TARGET and Simulation.save(TARGET) write
the same checkpoint to each kind of target, in the same way, and refuse the
same targets with the same reason, naming the target as given."""

import os
import pathlib
import shutil
import stat
import subprocess
import sys
import tempfile
import threading

import pytest

import quorvane

CLI = os.environ["QUORVANE_CLI"]

# The Python front end: saves where quorvane-cli --seed 1 --save stops
# (end time 1), and words a refusal as the command line does.
SAVE = """
import sys
import quorvane
simulation = quorvane.Simulation("9.8", seed=1)
simulation.advance_to(1)
try:
    simulation.save(sys.argv[1])
except OSError as error:
    print(f"python: {error.filename}: {error.strerror}", file=sys.stderr)
    sys.exit(2)
"""

FRONT_ENDS = {
    "cli": ("quorvane-cli", lambda target: [CLI, "--seed", "1", "--save", target]),
    "python": ("python", lambda target: [sys.executable, "-c", SAVE, target]),
}


def checkpoint():
    simulation = quorvane.Simulation("9.8", seed=1)
    simulation.advance_to(1)
    return simulation.checkpoint().encode()


def entries(folder):
    return sorted(p.name for p in pathlib.Path(folder).iterdir())


class Reader:
    """Reads to its end, on a thread of its own, a descriptor or what
    opening a FIFO gives once a writer opens it too."""

    def __init__(self, descriptor=None, fifo=None):
        self.data = b""
        self._descriptor = descriptor
        self._fifo = fifo
        self._thread = threading.Thread(target=self._read)
        self._thread.start()

    def _read(self):
        descriptor = os.open(self._fifo, os.O_RDONLY) if self._fifo else self._descriptor
        with os.fdopen(descriptor, "rb") as stream:
            self.data = stream.read()

    def result(self):
        self._thread.join(60)
        return self.data


# Each case prepares the folder and says how the front end runs: `prepare`
# returns the target and a dict of what the run needs ("stdout": a
# descriptor for its standard output, "after": bytes written to it once the
# front end ended, "pass_fds", "close": a descriptor to close then,
# "reader": a Reader of what arrives, "as_user": run without root's rights).
# A refusal's text may name the target's descriptor ({number}). `check`
# looks at the folder afterwards.
def new_name(folder):
    return str(folder / "new.ck"), {}


def check_new_name(folder, ran, written):
    assert (folder / "new.ck").read_bytes() == written
    assert entries(folder) == ["new.ck"]


def private_file(folder):
    (folder / "old.ck").write_text("old\n")
    (folder / "old.ck").chmod(0o640)
    return str(folder / "old.ck"), {}


def check_private_file(folder, ran, written):
    assert (folder / "old.ck").read_bytes() == written
    assert stat.S_IMODE((folder / "old.ck").stat().st_mode) == 0o640
    assert entries(folder) == ["old.ck"]


def hard_link(folder):
    (folder / "a.ck").write_text("old and longer than the new text " * 100)
    os.link(folder / "a.ck", folder / "b.ck")
    return str(folder / "a.ck"), {}


def check_hard_link(folder, ran, written):
    a, b = (folder / "a.ck").stat(), (folder / "b.ck").stat()
    assert (a.st_ino, a.st_nlink) == (b.st_ino, 2)
    assert (folder / "b.ck").read_bytes() == written
    assert entries(folder) == ["a.ck", "b.ck"]


def symbolic_link(folder):
    (folder / "file.ck").write_text("old\n")
    (folder / "link.ck").symlink_to("file.ck")
    return str(folder / "link.ck"), {}


def check_symbolic_link(folder, ran, written):
    assert os.readlink(folder / "link.ck") == "file.ck"
    assert (folder / "file.ck").read_bytes() == written
    assert entries(folder) == ["file.ck", "link.ck"]


def dangling_link(folder):
    (folder / "link.ck").symlink_to("made.ck")
    return str(folder / "link.ck"), {}


def check_dangling_link(folder, ran, written):
    assert (folder / "made.ck").read_bytes() == written
    assert entries(folder) == ["link.ck", "made.ck"]


LONG_NAME = "n" * 247 + ".ck"


def long_name(folder):
    return str(folder / LONG_NAME), {}


def check_long_name(folder, ran, written):
    assert (folder / LONG_NAME).read_bytes() == written
    assert entries(folder) == [LONG_NAME]


def fifo(folder):
    os.mkfifo(folder / "fifo")
    return str(folder / "fifo"), {"reader": Reader(fifo=folder / "fifo")}


def check_fifo(folder, ran, written):
    assert ran["reader"].result() == written
    assert stat.S_ISFIFO((folder / "fifo").lstat().st_mode)
    assert entries(folder) == ["fifo"]


def pipe_descriptor(folder):
    read_end, write_end = os.pipe()
    os.set_inheritable(write_end, True)
    return f"/dev/fd/{write_end}", {"pass_fds": (write_end,), "close": write_end,
                                    "reader": Reader(read_end)}


def check_arrived(folder, ran, written):
    assert ran["reader"].result() == written
    assert entries(folder) == []


def standard_output_in_a_file(folder):
    # Written before: what the front end writes must come after it, and
    # what is written to the same open file after it must follow.
    descriptor = os.open(folder / "out.txt", os.O_WRONLY | os.O_CREAT, 0o644)
    os.write(descriptor, b"before\n")
    return "/dev/stdout", {"stdout": descriptor, "close": descriptor, "after": b"after\n"}


def check_standard_output_in_a_file(folder, ran, written):
    assert (folder / "out.txt").read_bytes() == b"before\n" + written + b"after\n"
    assert entries(folder) == ["out.txt"]


def standard_output_into_a_pipe(folder):
    read_end, write_end = os.pipe()
    return "/dev/stdout", {"stdout": write_end, "close": write_end, "reader": Reader(read_end)}


def character_device(folder):
    if os.geteuid() != 0:
        pytest.skip("a device node needs root")
    os.mknod(folder / "null", 0o666 | stat.S_IFCHR, os.makedev(1, 3))
    return str(folder / "null"), {}


def check_character_device(folder, ran, written):
    assert stat.S_ISCHR((folder / "null").lstat().st_mode)
    assert entries(folder) == ["null"]


def read_only_file(folder):
    (folder / "ro.ck").write_text("kept\n")
    (folder / "ro.ck").chmod(0o444)
    return str(folder / "ro.ck"), {"as_user": True}


def check_kept(name, text):
    def check(folder, ran, written):
        assert (folder / name).read_text() == text
        assert entries(folder) == [name]
    return check


def check_nothing_made(folder, ran, written):
    assert entries(folder) == []


def named(path):
    return lambda folder: (path.format(folder=folder), {})


def read_end_as_descriptor(folder):
    read_end, write_end = os.pipe()
    os.close(write_end)
    os.set_inheritable(read_end, True)
    return f"/dev/fd/{read_end}", {"pass_fds": (read_end,), "close": read_end}


OK = None
CASES = [
    # Written: replaced beside and renamed, in place for links, FIFOs,
    # devices and descriptors.
    ("new name", new_name, OK, check_new_name),
    ("private file keeps its mode", private_file, OK, check_private_file),
    ("hard-linked file keeps its link", hard_link, OK, check_hard_link),
    ("symbolic link stays a link", symbolic_link, OK, check_symbolic_link),
    ("dangling link", dangling_link, OK, check_dangling_link),
    ("250-byte name", long_name, OK, check_long_name),
    ("fifo with a reader", fifo, OK, check_fifo),
    ("pipe through /dev/fd/N", pipe_descriptor, OK, check_arrived),
    ("standard output in a file, at its position", standard_output_in_a_file, OK,
     check_standard_output_in_a_file),
    ("standard output into a pipe", standard_output_into_a_pipe, OK, check_arrived),
    ("character device", character_device, OK, check_character_device),
    # Refused before anything is written, naming the target as given.
    ("read-only file", read_only_file, "cannot write: Permission denied",
     check_kept("ro.ck", "kept\n")),
    ("name ending in a slash", named("{folder}/new.ck/"),
     "not a folder (a file's name cannot end in '/')", check_nothing_made),
    ("folder", named("{folder}"), "is a folder, not a file", check_nothing_made),
    ("missing folder", named("{folder}/no/such/x.ck"),
     "cannot look up its folder: No such file or directory", check_nothing_made),
    ("descriptor not open", named("/dev/fd/57"), "descriptor {number} is not open",
     check_nothing_made),
    ("descriptor not open for writing", read_end_as_descriptor,
     "descriptor {number} is not open for writing", check_nothing_made),
]


def readable_module(parent):
    """A copy of the quorvane package in parent/module that every user may
    read; returns the folder to put on PYTHONPATH."""
    module = parent / "module"
    shutil.copytree(pathlib.Path(quorvane.__file__).parent, module / "quorvane")
    for place, folders, files in os.walk(module):
        os.chmod(place, 0o755)
        for name in files:
            os.chmod(os.path.join(place, name), 0o644)
    return module


@pytest.fixture
def folder():
    # Under /tmp, open to an unprivileged user: the read-only case runs as
    # one when the tests run as root, who may write any file.
    path = pathlib.Path(tempfile.mkdtemp(prefix="quorvane-output-cases-"))
    path.chmod(0o777)
    yield path / "out"
    shutil.rmtree(path)


@pytest.mark.parametrize("front_end", sorted(FRONT_ENDS))
@pytest.mark.parametrize("name, prepare, refusal, check", CASES, ids=[c[0] for c in CASES])
def test_output_target(front_end, name, prepare, refusal, check, folder):
    folder.mkdir()
    folder.chmod(0o777)
    program, command = FRONT_ENDS[front_end]
    target, ran = prepare(folder)
    prefix = []
    if ran.get("as_user") and os.geteuid() == 0:
        if shutil.which("setpriv") is None:
            pytest.skip("running as another user needs setpriv")
        prefix = ["setpriv", "--reuid=1234", "--regid=1234", "--clear-groups"]
    env = dict(os.environ, LC_ALL="C")
    if prefix and front_end == "python":
        # The build folder may be closed to that user (a package build's is):
        # the module goes with it in a folder that user can read.
        env["PYTHONPATH"] = str(readable_module(folder.parent))
    stdout = ran.get("stdout", subprocess.PIPE)
    completed = subprocess.run(prefix + command(target), stdout=stdout, stderr=subprocess.PIPE,
                               stdin=subprocess.DEVNULL, pass_fds=ran.get("pass_fds", ()),
                               env=env, timeout=120)
    if "after" in ran:
        os.write(ran["stdout"], ran["after"])
    if "close" in ran:
        os.close(ran["close"])
    err = completed.stderr.decode()
    if refusal is None:
        assert (completed.returncode, err) == (0, "")
    else:
        assert completed.returncode == 2
        assert err == f"{program}: {target}: {refusal.format(number=target.rsplit('/')[-1])}\n"
        if completed.stdout is not None:
            assert completed.stdout == b""
    check(folder, ran, checkpoint())


# The checkpoint that each front end writes is the other's, byte for byte.
def test_front_ends_write_the_same_checkpoint(tmp_path):
    for front_end, (_, command) in FRONT_ENDS.items():
        target = tmp_path / front_end
        assert subprocess.run(command(str(target)), capture_output=True,
                              timeout=120).returncode == 0
    assert (tmp_path / "cli").read_bytes() == (tmp_path / "python").read_bytes() == checkpoint()
