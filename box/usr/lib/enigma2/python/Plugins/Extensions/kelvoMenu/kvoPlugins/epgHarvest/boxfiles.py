# How the sample box's MHW2 timer stand-in (plugin.py and grabber.py) reads and writes the files of
# the box, as the suite does: a file is read only when it is a regular one (never waiting on a
# FIFO) and within a bound, its text decoded without failing on bad bytes; a file is written whole
# to a temporary file beside it and renamed over it, keeping the mode and owner of the file it
# replaces (where the file system lets it), and only a regular file is replaced. A symbolic link
# the box's owner placed (the file kept on a disk) is followed: reads read the file it leads to,
# writes replace that file in its folder and leave the link. Each folder on a link's way is looked
# at by itself: a link there is one more of the chain, and past a folder others may write the way
# is theirs. A link in or into a folder others may write (by its group or anyone, sticky as /tmp
# is, another user's), or through one, is not followed: reads refuse it, writes leave it as it is.
# A link that leads nowhere is a missing file; one to the null device is where the owner keeps no
# such file: nothing is written there. Whatever cannot be read or written is said in one line,
# marked "[epgHarvest]", and the caller goes on without it.
#
# A write killed before its rename leaves its temporary file beside the file (beside the file a
# link leads to), named as no user names a file: ".<name>.e2save~" and sixteen hex digits, as
# the host names its own. removeInterruptedWrites removes those of the stand-in's files at its
# start, as the host does with its own: only regular files the box's user made.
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


def _ownersFile(st):
    import posix
    return st.st_uid in (0, posix.geteuid())


def _othersMayWrite(folder):
    """Whether others than the box's owner may write in a folder: its group or anyone, a sticky
    folder (/tmp), another user's. A link there, or one that leads there, may be someone else's."""
    import posix
    try:
        st = posix.stat(folder)
    except OSError:
        return True
    return bool(st.st_mode & 0o1022) or not _ownersFile(st)


def _wayIsTheOwners(parent, child):
    """Whether the way from the folder `parent` into its entry `child` (both open) is the owner's:
    a folder of the owner's only the owner writes, or a sticky one and the entry the owner's."""
    import posix
    folder, entry = posix.fstat(parent), posix.fstat(child)
    if not _ownersFile(folder):
        return False
    if not folder.st_mode & 0o022:
        return True
    return bool(folder.st_mode & 0o1000) and _ownersFile(entry)


class _Refused(Exception):
    pass


def _walk(start, way, links):
    """The real path of the folder `way` (a link's folder part) names from the folder `start`,
    each folder on the way opened by itself without following a link: a link met is one more of
    the chain (`links`, a one-item list), in a folder only the owner writes; past a folder others
    may write the way is refused (_Refused, why). None when a folder on the way is not there."""
    import posix
    flags = posix.O_RDONLY | posix.O_DIRECTORY | posix.O_NOFOLLOW | posix.O_CLOEXEC
    current, path = None, None
    pending = []

    def startAt(up):
        nonlocal current, path
        if current is not None:
            posix.close(current)
        path = "/" if up.startswith("/") else start
        current = posix.open(path, flags & ~posix.O_NOFOLLOW)
        pending[:0] = [part for part in up.split("/") if part not in ("", ".")]

    try:
        startAt(way)
        while pending:
            part = pending.pop(0)
            try:
                nxt = posix.open(part, flags, dir_fd=current)
            except OSError as e:
                import errno
                if e.errno in (errno.ELOOP, errno.ENOTDIR) and \
                        posix.stat(part, dir_fd=current, follow_symlinks=False).st_mode & 0o170000 == 0o120000:
                    if _othersMayWrite(path):
                        raise _Refused("a symbolic link through a folder others may write, not followed")
                    links[0] += 1
                    if links[0] > _LINKS_MAX:
                        raise _Refused("too many levels of symbolic links")
                    to = posix.readlink(part, dir_fd=current)
                    if to.startswith("/"):
                        rest = pending[:]
                        del pending[:]
                        startAt(to)
                        pending.extend(rest)
                    else:
                        pending[:0] = [p for p in to.split("/") if p not in ("", ".")]
                    continue
                if e.errno in (errno.ENOENT, errno.ENOTDIR):
                    return None
                raise
            try:
                if part != ".." and not _wayIsTheOwners(current, nxt):
                    raise _Refused("a symbolic link through a folder others may write, not followed")
            except BaseException:
                posix.close(nxt)
                raise
            posix.close(current)
            current = nxt
            path = path.rstrip("/") + "/" + part if part != ".." else (path.rsplit("/", 1)[0] or "/")
        return path
    finally:
        if current is not None:
            posix.close(current)


def ownerTarget(target):
    """Where reads and writes of the file at the real path `target` go: (path, None), the file
    itself, or through symbolic links the box's owner placed (at most eight, with those met on the
    way) the file at their end, there or not; (None, why) for a link that is not followed."""
    import posix
    links = [0]
    while True:
        try:
            st = posix.lstat(target)
        except OSError:
            return target, None
        if st.st_mode & 0o170000 != 0o120000:  # no link
            return target, None
        folder = target.rsplit("/", 1)[0] or "/"
        if _othersMayWrite(folder):
            return None, "a symbolic link in a folder others may write, not followed"
        links[0] += 1
        if links[0] > _LINKS_MAX:
            return None, "too many levels of symbolic links"
        to = posix.readlink(target)
        up, name = to.rsplit("/", 1) if "/" in to else ("", to)
        if name in ("", ".", ".."):
            return None, "a symbolic link to a folder, not a file"
        try:
            into = _walk(folder, up if up or not to.startswith("/") else "/", links)
        except _Refused as e:
            return None, str(e)
        except OSError:
            into = None
        if into is None:
            return (up if to.startswith("/") else folder + "/" + up).rstrip("/") + "/" + name, None  # leads nowhere
        if _othersMayWrite(into):
            return None, "a symbolic link into a folder others may write, not followed"
        target = into.rstrip("/") + "/" + name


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


_TEMPORARY_MARK = ".e2save~"
_saidNull = set()


def _temporaryName(name):
    import os
    return ".%s%s%s" % (name, _TEMPORARY_MARK, os.urandom(8).hex())


def _isTemporary(entry, name):
    """Whether a folder's entry is named as writeText names a temporary file of `name`."""
    head = "." + name + _TEMPORARY_MARK
    return (len(entry) == len(head) + 16 and entry.startswith(head)
            and all(c in "0123456789abcdef" for c in entry[len(head):]))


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
                    if st.st_mode & 0o170000 != 0o100000 or st.st_uid != posix.geteuid():
                        continue  # not a regular file the box's user made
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
    left half written, with the mode and owner of the file it replaces; through a link the owner
    placed, beside the file it leads to and over it (the link stays). Only a regular file is
    replaced: a link that is not followed, a FIFO, a device or a folder is left as it is (a link of
    the owner's to the null device: nothing is written, as the owner keeps no such file). False,
    said, when it cannot be written (a folder in its place, say, or a link to a disk not there)."""
    import os
    import stat
    target, why = ownerTarget(realPath(path))
    if why:
        report(path, "cannot be written (%s): left as it is" % why)
        return False
    try:
        there = os.lstat(target)
    except FileNotFoundError:
        there = None
    except OSError as e:
        report(path, "cannot be written (%s)" % e.strerror)
        return False
    if there is not None and not stat.S_ISREG(there.st_mode):
        if stat.S_ISCHR(there.st_mode) and there.st_rdev == os.makedev(1, 3):
            if path not in _saidNull:  # said once a run
                _saidNull.add(path)
                report(path, "leads to the null device: its owner keeps no such file, and nothing is written there")
            return True
        report(path, "cannot be written (%s, not a regular file): left as it is" % _kind(there.st_mode))
        return False
    folder, name = os.path.split(target)
    data = text.encode(encoding, errors="replace")
    temporary = None
    try:
        for attempt in range(16):
            candidate = os.path.join(folder, _temporaryName(name))
            try:
                fd = os.open(candidate, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC, 0o600)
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
            # The replaced file's owner and mode, as far as the file system keeps them.
            if there is not None and (there.st_uid, there.st_gid) != (os.geteuid(), os.getegid()):
                try:
                    os.fchown(fd, there.st_uid, there.st_gid)
                except OSError:
                    pass
            try:
                os.fchmod(fd, stat.S_IMODE(there.st_mode) if there is not None else 0o644)
            except OSError:
                pass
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
