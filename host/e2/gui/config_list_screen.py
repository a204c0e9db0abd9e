# Components.ConfigList's ConfigListScreen: the mix-in Python screens take their configuration
# lists from; it is Python's own class so that it mixes with any Screen subclass. ConfigList is
# the module's C++ list.

from Components.ActionMap import NumberActionMap
from Components.config import KEY_LEFT, KEY_RIGHT, KEY_HOME, KEY_END, KEY_OK, KEY_TOGGLEOW, KEY_0, configfile

class ConfigListScreen:
    def __init__(self, list, session=None, on_change=None):
        self["config_actions"] = NumberActionMap(["SetupActions"], {
            "left": self.keyLeft,
            "right": self.keyRight,
            "home": self.keyHome,
            "end": self.keyEnd,
            "toggleOverwrite": self.keyToggleOW,
            "1": self.keyNumberGlobal, "2": self.keyNumberGlobal, "3": self.keyNumberGlobal,
            "4": self.keyNumberGlobal, "5": self.keyNumberGlobal, "6": self.keyNumberGlobal,
            "7": self.keyNumberGlobal, "8": self.keyNumberGlobal, "9": self.keyNumberGlobal,
            "0": self.keyNumberGlobal,
        }, -1)
        self.onChangedEntry = []
        self._configListOnChange = on_change
        self["config"] = ConfigList(list, session=session)

    def _configKey(self, key):
        self["config"].handleKey(key)
        for fn in self.onChangedEntry:
            fn()
        if self._configListOnChange is not None:
            self._configListOnChange()

    def keyLeft(self):
        self._configKey(KEY_LEFT)

    def keyRight(self):
        self._configKey(KEY_RIGHT)

    def keyHome(self):
        self._configKey(KEY_HOME)

    def keyEnd(self):
        self._configKey(KEY_END)

    def keyToggleOW(self):
        self._configKey(KEY_TOGGLEOW)

    def keyOK(self):
        self._configKey(KEY_OK)

    def keyNumberGlobal(self, number):
        self._configKey(KEY_0 + number)

    def getCurrentEntry(self):
        current = self["config"].getCurrent()
        return current[0] if current else ""

    def getCurrentValue(self):
        current = self["config"].getCurrent()
        return str(current[1].getText()) if current and len(current) > 1 and current[1] is not None else ""

    def _configElements(self):
        return [x[1] for x in self["config"].list if len(x) > 1 and x[1] is not None]

    def saveAll(self):
        for element in self._configElements():
            element.save()
        configfile.save()

    def cancelAll(self):
        for element in self._configElements():
            element.cancel()

    def keySave(self):
        self.saveAll()
        self.close()

    def keyCancel(self):
        self.cancelAll()
        self.close()
