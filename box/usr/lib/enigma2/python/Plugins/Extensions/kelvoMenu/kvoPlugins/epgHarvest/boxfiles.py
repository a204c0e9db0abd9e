# How the sample box's MHW2 timer stand-in (plugin.py and grabber.py) reads and writes the files of
# the box, as the suite does: a file is read only when it is a regular one (never through a
# symbolic link, never waiting on a FIFO) and within a bound, its text decoded without failing on
# bad bytes; a file is written whole to a temporary file beside it and renamed over it. Whatever
# cannot be read or written is said in one line, marked "[epgHarvest]", and the caller goes on
# without it.
#
# A write killed before its rename leaves its temporary file, ".<name>.<six hex digits>", beside
# the file: removeInterruptedWrites removes those of the stand-in's files at its start, as the
# host does with its own.
#
# Paths are the box's ("/etc/standbyEPG"), reached through resolveFilename. os is imported when a
# file is there to read or one is written: the box's start, without the stand-in's files, needs
# none of it (its look for leftovers takes posix, which the interpreter holds already).
from Tools.Directories import SCOPE_CONFIG, fileExists, resolveFilename


def realPath(path):
    return resolveFilename(SCOPE_CONFIG, path)


def report(path, what):
    print("[epgHarvest] %s: %s" % (path, what))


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
    target = realPath(path)
    if not fileExists(target):
        return None
    import os
    try:
        fd = os.open(target, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC)
    except FileNotFoundError:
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
    """Removes what writes of these box files left beside them when they were killed before their
    rename: the regular files named as writeText names its temporary files (a link of such a name
    is no leftover, and is never followed). Each removal is said; a folder that cannot be read has
    nothing to remove."""
    import posix  # held by the interpreter from its start
    folders = {}
    for path in paths:
        folder, name = path.rsplit("/", 1)
        folders.setdefault(folder or "/", []).append(name)
    for folder, names in folders.items():
        try:
            fd = posix.open(realPath(folder), posix.O_RDONLY | posix.O_DIRECTORY | posix.O_NOFOLLOW | posix.O_CLOEXEC)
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
    left half written and nothing is written through a link in its place. False, said, when it
    cannot be written (a folder in its place, say)."""
    import os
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
