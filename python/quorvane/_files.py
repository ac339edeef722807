"""Writing a file so that a failure leaves the old one as it was."""

from __future__ import annotations

import os
import secrets
import stat
from typing import Any


def replace_file(path: Any, data: bytes) -> None:
    """Writes `data` as the file at `path`: into a new file beside it, flushed
    to the disk, then renamed over it in one step, so that the file is either
    the old one or the new one, never a part of either, and no temporary file
    is left. A symbolic link is followed to the file it names, and a file
    that is replaced keeps its permission bits. A target that exists and is
    no regular file (a FIFO, a device, a descriptor's name) is written in
    place, as there is nothing to replace."""
    target = os.path.realpath(os.fsdecode(os.fspath(path)))
    try:
        status = os.stat(target)
    except FileNotFoundError:
        status = None
    if status is not None and not stat.S_ISREG(status.st_mode):
        with open(target, "wb") as file:
            file.write(data)
        return
    folder, name = os.path.split(target)
    while True:
        temporary = os.path.join(folder, f".{name}.{secrets.token_hex(4)}.tmp")
        try:
            # 0o666 less the umask, as open() would create the file.
            descriptor = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666)
            break
        except FileExistsError:
            continue
    try:
        with os.fdopen(descriptor, "wb") as file:
            file.write(data)
            file.flush()
            os.fsync(file.fileno())
        if status is not None:
            os.chmod(temporary, stat.S_IMODE(status.st_mode))
        os.replace(temporary, target)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise
