# How the sample box's MHW2 timer stand-in (plugin.py and grabber.py) reads and writes the files of
# the box, as the suite does: a file is read only when it is a regular one (never waiting on a
# FIFO) and within a bound, its text decoded without failing on bad bytes; a file is written whole
# to a temporary file beside it and renamed over it. A symbolic link the box's owner placed (the
# file kept on a disk) is followed: reads read the file it leads to, writes replace that file in
# its folder and leave the link; one in or into a folder others may write (by its group or anyone,
# sticky as /tmp is, another user's) is not (reads refuse it, writes replace it), and a link that
# leads nowhere is a missing file. Whatever cannot be read or written is said in one line, marked
# "[epgHarvest]", and the caller goes on without it.
#
# A write killed before its rename leaves its temporary file, ".<name>.<six hex digits>", beside
# the file (beside the file a link leads to): removeInterruptedWrites removes those of the
# stand-in's files at its start, as the host does with its own.
#
# Paths are the box's ("/etc/standbyEPG"), reached through resolveFilename. os is imported when a
# file is there to read or one is written: the box's start, without the stand-in's files, needs
# none of it (its look for leftovers takes posix, which the interpreter holds already).
from Tools.Directories import SCOPE_CONFIG, resolveFilename


def realPath(path):
    return resolveFilename(SCOPE_CONFIG, path)


def report(path, what):
    print("[epgHarvest] %s: %s" % (path, what))


_LINKS_MAX = 8


def _othersMayWrite(folder):
    """Whether others than the box's owner may write in a folder: its group or anyone, a sticky
    folder (/tmp), another user's. A link there, or one that leads there, may be someone else's."""
    import posix
    try:
        st = posix.stat(folder)
    except OSError:
        return True
    return bool(st.st_mode & 0o1022) or st.st_uid not in (0, posix.geteuid())


def _wayRefused(start, up):
    """Whether a symbolic link among the folders `up` names from the folder `start` lies in a
    folder others may write (someone else may have placed it)."""
    import posix
    current = start
    for part in up.split("/"):
        if part in ("", "."):
            continue
        step = current.rstrip("/") + "/" + part
        try:
            if posix.lstat(step).st_mode & 0o170000 == 0o120000 and _othersMayWrite(current or "/"):
                return True
        except OSError:
            return False
        current = step
    return False


def ownerTarget(target):
    """Where reads and writes of the file at the real path `target` go: (path, None), the file
    itself, or through symbolic links the box's owner placed (at most eight) the file at their end,
    there or not; (None, why) for a link that is not followed."""
    import posix
    for links in range(_LINKS_MAX + 1):
        try:
            st = posix.lstat(target)
        except OSError:
            return target, None
        if st.st_mode & 0o170000 != 0o120000:  # no link
            return target, None
        folder = target.rsplit("/", 1)[0] or "/"
        if links == 0 and _othersMayWrite(folder):
            return None, "a symbolic link in a folder others may write, not followed"
        if links == _LINKS_MAX:
            return None, "too many levels of symbolic links"
        to = posix.readlink(target)
        if _wayRefused("/" if to.startswith("/") else folder, to.rsplit("/", 1)[0] if "/" in to else ""):
            return None, "a symbolic link through a folder others may write, not followed"
        target = to if to.startswith("/") else folder + "/" + to
        into, name = target.rsplit("/", 1)
        if name in ("", ".", ".."):
            return None, "a symbolic link to a folder, not a file"
        try:
            posix.stat(into or "/")
        except OSError:
            return target, None  # leads nowhere: a missing file
        if _othersMayWrite(into or "/"):
            return None, "a symbolic link into a folder others may write, not followed"


def _kind(mode):
    import stat
    for test, name in ((stat.S_ISLNK, "a symbolic link"), (stat.S_ISFIFO, "a FIFO"), (stat.S_ISDIR, "a folder"),
                       (stat.S_ISSOCK, "a socket"), (stat.S_ISCHR, "a device"), (stat.S_ISBLK, "a device")):
        if test(mode):
            return name
    return "no regular file"


def readText(path, limit, encoding="utf-8"):
    """The text of the box file, or None when it is absent or cannot be used whole (said, and
    left as it is): no regular file, more than `limit` bytes, unreadable. Bytes the encoding does
    not know are read as U+FFFD."""
    target, why = ownerTarget(realPath(path))
    if why:
        report(path, why + ": left as it is")
        return None
    import posix  # held by the interpreter from its start
    try:
        posix.lstat(target)
    except (FileNotFoundError, NotADirectoryError):
        return None
    except OSError:
        pass  # said by the open
    import os
    try:
        fd = os.open(target, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC)
    except (FileNotFoundError, NotADirectoryError):
        return None
    except OSError as e:
        import errno
        report(path, "a symbolic link, not followed: left as it is" if e.errno == errno.ELOOP
               else "cannot be read (%s): left as it is" % e.strerror)
        return None
    try:
        import stat
        mode = os.fstat(fd).st_mode
        if not stat.S_ISREG(mode):
            report(path, "%s, not a regular file: left as it is" % _kind(mode))
            return None
        chunks = []
        size = 0
        while size <= limit:
            chunk = os.read(fd, limit + 1 - size)
            if not chunk:
                break
            chunks.append(chunk)
            size += len(chunk)
        if size > limit:
            report(path, "larger than %d bytes: left as it is" % limit)
            return None
        return b"".join(chunks).decode(encoding, errors="replace")
    except OSError as e:
        report(path, "cannot be read (%s): left as it is" % e.strerror)
        return None
    finally:
        os.close(fd)


def remove(path):
    """Removes a box file that was read (a regular file); False, said, when it cannot."""
    import os
    try:
        os.remove(realPath(path))
        return True
    except FileNotFoundError:
        return True
    except OSError as e:
        report(path, "cannot be removed (%s)" % e.strerror)
        return False


def _temporaryName(name):
    import os
    return ".%s.%s" % (name, os.urandom(3).hex())


def _isTemporary(entry, name):
    """Whether a folder's entry is named as writeText names a temporary file of `name`."""
    suffix = entry[len(name) + 2:]
    return (len(entry) == len(name) + 8 and entry.startswith("." + name + ".")
            and all(c in "0123456789abcdef" for c in suffix))


def removeInterruptedWrites(paths):
    """Removes what writes of these box files left beside them (beside the file a link the owner
    placed leads to) when they were killed before their rename: the regular files named as
    writeText names its temporary files (a link of such a name is no leftover, and is never
    followed). Each removal is said; a folder that cannot be read has nothing to remove."""
    import posix  # held by the interpreter from its start
    folders = {}  # (real folder, folder as said) -> names
    for path in paths:
        folder, name = path.rsplit("/", 1)
        folders.setdefault((realPath(folder or "/"), folder or "/"), []).append(name)
        real = realPath(path)
        target, why = ownerTarget(real)
        if why is None and target != real:
            into, its = target.rsplit("/", 1)
            folders.setdefault((into or "/", into or "/"), []).append(its)
    for (real, folder), names in folders.items():
        try:
            fd = posix.open(real, posix.O_RDONLY | posix.O_DIRECTORY | posix.O_NOFOLLOW | posix.O_CLOEXEC)
        except OSError:
            continue
        try:
            found = [entry for entry in posix.listdir(fd) if any(_isTemporary(entry, name) for name in names)]
            for entry in found:
                try:
                    st = posix.stat(entry, dir_fd=fd, follow_symlinks=False)
                    if st.st_mode & 0o170000 != 0o100000:  # not a regular file
                        continue
                    posix.unlink(entry, dir_fd=fd)
                except OSError:
                    continue
                report(folder.rstrip("/") + "/" + entry,
                       "removed (%d bytes), the temporary file of a write that was cut short" % st.st_size)
        except OSError:
            pass
        finally:
            posix.close(fd)


def writeText(path, text, encoding):
    """Writes the box file whole: a temporary file beside it, renamed over it, so that it is never
    left half written; through a link the owner placed, beside the file it leads to and over it (the
    link stays), and nothing is written through another link in its place, which is replaced. False,
    said, when it cannot be written (a folder in its place, say, or a link to a disk not there)."""
    import os
    target, why = ownerTarget(realPath(path))
    if why:
        target = realPath(path)
    folder, name = os.path.split(target)
    data = text.encode(encoding, errors="replace")
    temporary = None
    try:
        for attempt in range(16):
            candidate = os.path.join(folder, _temporaryName(name))
            try:
                fd = os.open(candidate, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC, 0o644)
            except FileExistsError:
                continue
            temporary = candidate
            break
        if temporary is None:
            raise FileExistsError(17, "no free name for a temporary file")
        try:
            view = memoryview(data)
            while view:
                view = view[os.write(fd, view):]
            os.fsync(fd)
        finally:
            os.close(fd)
        os.replace(temporary, target)
        return True
    except OSError as e:
        if temporary is not None:
            try:
                os.remove(temporary)
            except OSError:
                pass
        report(path, "cannot be written (%s)" % (e.strerror or e))
        return False
