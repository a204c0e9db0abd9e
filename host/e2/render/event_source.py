# Components.Sources.Event: an event for the widgets of a screen (the event view's): set with
# newEvent.

from Components.Sources.Source import Source

class Event(Source):
    def __init__(self):
        Source.__init__(self)
        self.evt = None

    def getCurrentEvent(self):
        return self.evt

    event = property(getCurrentEvent)

    def newEvent(self, event):
        if self.evt is None or self.evt != event:
            self.evt = event
            self.changed((self.CHANGED_ALL,) if event is not None else (self.CHANGED_CLEAR,))
