# Components.Converter.Poll's Poll: the mix-in of Python converters (class X(Poll, Converter),
# Poll.__init__(self)). The timer reaches the converter through a weak reference, so a polling
# converter is freed as soon as its chain lets it go.

from _weakref import ref  # weakref.ref itself: the weakref module would import collections' ABCs
from enigma import eTimer

class Poll(object):
    def __init__(self):
        self.__timer = eTimer()
        me = ref(self)
        def timeout():
            element = me()
            if element is not None:
                element.poll()
        self.__timer.callback.append(timeout)
        self.__interval = 1000
        self.__enabled = False

    def __sync(self):
        if self.__enabled and not getattr(self, "suspended", False):
            if not self.__timer.isActive():
                self.__timer.start(self.__interval)
        else:
            self.__timer.stop()

    def __setInterval(self, interval):
        self.__interval = interval
        if self.__timer.isActive():
            self.__timer.start(interval)

    def __setEnabled(self, enabled):
        self.__enabled = bool(enabled)
        self.__sync()

    poll_interval = property(lambda self: self.__interval, __setInterval)
    poll_enabled = property(lambda self: self.__enabled, __setEnabled)

    def doSuspend(self, suspended):
        resumed = not suspended and self.__enabled and not self.__timer.isActive()
        self.__sync()
        if resumed:
            # Back in exec: poll at once rather than a whole interval later.
            self.poll()

    def poll(self):
        self.changed((self.CHANGED_POLL,))

    def destroy(self):
        self.__enabled = False
        self.__timer.stop()
        destroy = getattr(super(Poll, self), "destroy", None)
        if destroy is not None:
            destroy()
