# Components.Scanner: what a file-scan plug-in describes itself with. A Scanner offers its
# opener for the files it accepts (by MIME type, when it names any, and checkFile).


class ScanPath:
    def __init__(self, path, with_subdirs=False):
        self.path = path
        self.with_subdirs = with_subdirs

    def __repr__(self):
        return self.path + "(" + str(self.with_subdirs) + ")"

    def __hash__(self):
        return hash((self.path, self.with_subdirs))

    def __eq__(self, other):
        return isinstance(other, ScanPath) and (self.path, self.with_subdirs) == (other.path, other.with_subdirs)


class ScanFile:
    def __init__(self, path, mimetype=None, size=None, autodetect=True):
        self.path = path
        self.mimetype = mimetype
        self.size = size

    def __repr__(self):
        return "<ScanFile " + self.path + " (" + str(self.mimetype) + ")>"


class Scanner:
    def __init__(self, name, mimetypes=[], paths_to_scan=[], description="", openfnc=None):
        self.mimetypes = mimetypes
        self.name = name
        self.paths_to_scan = paths_to_scan
        self.description = description
        self.openfnc = openfnc

    def checkFile(self, file):
        return True

    def handleFile(self, res, file):
        if (self.mimetypes is None or file.mimetype in self.mimetypes) and self.checkFile(file):
            res.setdefault(self, []).append(file)

    def __repr__(self):
        return "<Scanner " + self.name + ">"

    def open(self, list, *args, **kwargs):
        if self.openfnc is not None:
            self.openfnc(list, *args, **kwargs)
