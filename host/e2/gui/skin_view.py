# The skin module's views of the loaded skins (colorNames, fonts, dom_screens): bindSkin
# (skin_bindings.cpp) makes each over the C++ functions that list the names and look one up.

class _SkinView:
    """A read-only mapping that follows the loaded skins (a mapping by protocol: deriving from
    collections.abc.Mapping would import collections at every start)."""
    __slots__ = ("_keys", "_get")
    __hash__ = None

    def __init__(self, keys, get):
        self._keys = keys
        self._get = get

    def __getitem__(self, key):
        found, value = self._get(key)
        if not found:
            raise KeyError(key)
        return value

    def __contains__(self, key):
        return self._get(key)[0]

    def get(self, key, default=None):
        found, value = self._get(key)
        return value if found else default

    def __iter__(self):
        return iter(self._keys())

    def __len__(self):
        return len(self._keys())

    def keys(self):
        return list(self._keys())

    def values(self):
        return [self[key] for key in self._keys()]

    def items(self):
        return [(key, self[key]) for key in self._keys()]

    def __eq__(self, other):
        if isinstance(other, _SkinView):
            other = dict(other.items())
        return dict(self.items()) == other

    def __repr__(self):
        return repr(dict(self.items()))
