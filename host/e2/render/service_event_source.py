# Components.Sources.ServiceEvent: a service and the event shown for it, for a screen's own
# widgets: newService(ref) sets the service, newEvent(event) the event; without one of its own the
# event is the guide's now event of the service (_nowEvent, set on the module in C++).

from Components.Sources.Source import Source

class ServiceEvent(Source):
    def __init__(self):
        Source.__init__(self)
        self.service = None
        self.evt = None

    def getCurrentService(self):
        return self.service

    def getInfo(self):
        if self.service is None:
            return None
        try:
            from enigma import eServiceCenter
        except ImportError:
            return None
        return eServiceCenter.getInstance().info(self.service)

    info = property(getInfo)

    def getCurrentEvent(self):
        if self.evt is not None:
            return self.evt
        if self.service is None:
            return None
        return _nowEvent(self.service)

    event = property(getCurrentEvent)

    def newService(self, ref):
        if self.service is None or ref is None or self.service != ref:
            self.service = ref
            self.evt = None
            self.changed((self.CHANGED_ALL,) if ref is not None else (self.CHANGED_CLEAR,))

    def newEvent(self, event):
        self.evt = event
        self.changed((self.CHANGED_ALL,))
