# Components.Element's cached: a property getter whose value is kept until the element's
# changed() runs.

def cached(f):
    def wrapper(self):
        cache = getattr(self, "cache", None)
        if cache is None:
            return f(self)
        if f in cache:
            return cache[f]
        value = cache[f] = f(self)
        return value
    wrapper.__name__ = f.__name__
    wrapper.__doc__ = f.__doc__
    return wrapper
