# The finder that serves published modules, made by installFinder() (registry.cpp) in a namespace
# of its own. It sits first on sys.meta_path; everything else (the standard library, plug-ins on
# the box) is found by Python's own finders.

import sys
from _frozen_importlib import ModuleSpec

# A finder and loader by protocol (find_spec, create_module, exec_module): deriving from
# importlib.abc would pull typing, pathlib and tempfile into every start, and even the importlib
# package is left to those who use it (ModuleSpec is the interpreter's own, frozen in).
class _Watched:
    def __init__(self, loader, after):
        self._loader, self._after = loader, after

    def create_module(self, spec):
        return self._loader.create_module(spec)

    def exec_module(self, module):
        self._loader.exec_module(module)
        self._after(module.__name__, module)


class HostModuleFinder:
    def __init__(self, known, folder, made, init, watched, after):
        self._known, self._folder, self._made, self._init = known, folder, made, init
        self._watched, self._after = watched, after

    def find_spec(self, fullname, path=None, target=None):
        if self._watched(fullname):
            return self._watch(fullname, path, target)
        if not self._known(fullname):
            return None
        spec = ModuleSpec(fullname, self, is_package=True)
        spec.submodule_search_locations = [self._folder(fullname)]
        return spec

    def create_module(self, spec):
        return self._made(spec.name)

    def exec_module(self, module):
        # A module imported again after a drop is the same object: point it at today's folder.
        module.__path__[:] = [self._folder(module.__name__)]
        self._init(module.__name__, module)

    def _watch(self, fullname, path, target):
        # Another party's module with work to do after its import: found by the finders behind
        # this one, loaded by its own loader, then handed to the host.
        for finder in sys.meta_path:
            find = getattr(finder, "find_spec", None)
            if finder is self or find is None:
                continue
            spec = find(fullname, path, target)
            if spec is not None:
                if spec.loader is not None and hasattr(spec.loader, "exec_module"):
                    spec.loader = _Watched(spec.loader, self._after)
                return spec
        return None

    def refresh(self):
        # The box root moved: point every loaded published package at its new folder.
        for name, module in list(sys.modules.items()):
            spec = getattr(module, "__spec__", None)
            if spec is not None and spec.loader is self:
                module.__path__[:] = [self._folder(name)]
