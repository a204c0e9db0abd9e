# How the sample box's MHW2 timer stand-in (plugin.py and grabber.py) reads and writes the files of
# the box: through the box's own reader and writer (the e2files module), as every part of the box
# does, so that links, folders others may write, devices, modes and owners, files changed since
# they were read and the flush to the disk are all judged as the box judges them. Whatever cannot
# be read or written is said in one line, marked "[epgHarvest]", and the caller goes on without it.
#
# Paths are the box's ("/etc/standbyEPG").


def report(path, what):
    print("[epgHarvest] %s: %s" % (path, what))


# What the stand-in's last read or write of each file found there, so that a write replaces only
# that file: one changed since (by someone else) is kept aside first, as the box keeps its own.
_seen = {}
_saidNull = set()


def _why(error):
    return error.strerror or str(error)


def readText(path, limit, encoding="utf-8"):
    """The text of the box file, or None when it is absent or cannot be used whole (said, and
    left as it is): no regular file, more than `limit` bytes, unreadable, a link that is not
    followed. Bytes the encoding does not know are read as U+FFFD."""
    from e2files import FileSeen, readFile
    seen = FileSeen()
    try:
        data = readFile(path, limit, seen)
    except FileNotFoundError:
        return None
    except OSError as e:
        report(path, "%s: left as it is" % _why(e))
        return None
    finally:
        _seen[path] = seen
    return data.decode(encoding, errors="replace")


def remove(path):
    """Removes a box file that was read, as the box removes its own (through a link the owner
    placed, the file it leads to; the link stays), unless it changed since (then it is left as it
    is); False, said, when it cannot."""
    from e2files import removeFile
    try:
        done = removeFile(path, _seen.get(path))
    except OSError as e:
        report(path, "cannot be removed (%s)" % _why(e))
        return False
    if done == "changed":
        report(path, "changed since it was read: left as it is")
        return False
    return True


def removeInterruptedWrites(paths):
    """Removes what writes of these box files left beside them (beside the file a link the owner
    placed leads to) when they were killed before their rename, as the box removes its own (each
    removal is in the box's log)."""
    from e2files import removeInterruptedWrites as sweep
    folders = {}
    for path in paths:
        folder, name = path.rsplit("/", 1)
        folders.setdefault(folder or "/", []).append(name)
    for folder, names in folders.items():
        sweep(folder, names)


def writeText(path, text, encoding):
    """Writes the box file whole as the box writes its own (see e2files.writeFile): never half
    written, with the mode and owner of the file it replaces, through a link the owner placed, only
    over a regular file; one that changed since the stand-in last read or wrote it is kept aside
    first. False, said, when it cannot be written; a link of the owner's to the null device is
    where no such file is kept: nothing is written, said once."""
    from e2files import FileSeen, writeFile
    seen = _seen.setdefault(path, FileSeen())
    try:
        if writeFile(path, text.encode(encoding, errors="replace"), seen):
            return True
    except OSError as e:
        report(path, "cannot be written (%s): left as it is" % _why(e))
        return False
    if path not in _saidNull:
        _saidNull.add(path)
        report(path, "leads to the null device: its owner keeps no such file, and nothing is written there")
    return True
