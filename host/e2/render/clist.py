# Components.Element's CList, the list of an element's downstream elements: a call on it
# reaches every element (self.downstream_elements.changed(what)), as other parties' converters
# write it.


class CList(list):
    def __getattr__(self, name):
        return CList([getattr(element, name) for element in self])

    def __call__(self, *args, **kwargs):
        for element in self:
            element(*args, **kwargs)
