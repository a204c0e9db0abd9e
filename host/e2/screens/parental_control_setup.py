# Screens.ParentalControlSetup: the setup of config.ParentalControl (_ is set on the module in
# C++). Skins without a screen of its own draw it with their "Setup" screen, as the framework's
# setup screens are drawn: it has what that screen names (the colour keys' texts, a description
# and the virtual keyboard's mark, never shown: no entry takes typed text).

from Components.ActionMap import ActionMap
from Components.ConfigList import ConfigListScreen
from Components.Label import Label
from Components.Sources.Boolean import Boolean
from Components.Sources.StaticText import StaticText
from Components.config import config, getConfigListEntry
from Screens.ProtectedScreen import ProtectedScreen
from Screens.Screen import Screen

class ParentalControlSetup(Screen, ConfigListScreen, ProtectedScreen):
    def __init__(self, session):
        Screen.__init__(self, session)
        ProtectedScreen.__init__(self)
        self.skinName = ["ParentalControlSetup", "Setup"]
        self.setTitle(_("Parental control setup"))
        pc = config.ParentalControl
        entries = [getConfigListEntry(_("Parental control"), pc.configured),
                   getConfigListEntry(_("Protect the setup"), pc.setuppinactive),
                   getConfigListEntry(_("Setup PIN"), pc.setuppin)]
        for name, element in pc.config_sections.dict().items():
            entries.append(getConfigListEntry(_("Protect") + " " + name.replace("_", " "), element))
        ConfigListScreen.__init__(self, entries, session=session)
        self["key_red"] = StaticText(_("Cancel"))
        self["key_green"] = StaticText(_("Save"))
        self["description"] = Label("")
        self["VKeyIcon"] = Boolean(False)
        self["setupActions"] = ActionMap(["SetupActions"], {
            "save": self.keySave,
            "ok": self.keySave,
            "cancel": self.keyCancel,
        }, -2)
