# Screens.ParentalControlSetup: the setup of config.ParentalControl (_ is set on the module in
# C++).

from Components.ActionMap import ActionMap
from Components.ConfigList import ConfigListScreen
from Components.config import config, getConfigListEntry
from Screens.ProtectedScreen import ProtectedScreen
from Screens.Screen import Screen

class ParentalControlSetup(Screen, ConfigListScreen, ProtectedScreen):
    def __init__(self, session):
        Screen.__init__(self, session)
        ProtectedScreen.__init__(self)
        self.setTitle(_("Parental control setup"))
        pc = config.ParentalControl
        entries = [getConfigListEntry(_("Parental control"), pc.configured),
                   getConfigListEntry(_("Protect the setup"), pc.setuppinactive),
                   getConfigListEntry(_("Setup PIN"), pc.setuppin)]
        for name, element in pc.config_sections.dict().items():
            entries.append(getConfigListEntry(_("Protect") + " " + name.replace("_", " "), element))
        ConfigListScreen.__init__(self, entries, session=session)
        self["setupActions"] = ActionMap(["SetupActions"], {
            "save": self.keySave,
            "ok": self.keySave,
            "cancel": self.keyCancel,
        }, -2)
