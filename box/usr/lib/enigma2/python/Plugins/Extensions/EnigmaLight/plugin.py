# The sample box's stand-in for the EnigmaLight plug-in (another party's, not the suite): the
# ambient-light controller other plug-ins switch (its standby flag, its lights, a call with a
# client name and a mode, which it prints) and its autostart setting. It adds no menu entry.
from Components.config import ConfigSelection, ConfigSubsection, config

config.plugins.enigmalight = ConfigSubsection()
# "0" off, "1" lights on at the start, "2" the server only.
config.plugins.enigmalight.autostart = ConfigSelection(default="0", choices=[
    ("0", "Off"), ("1", "Lights on"), ("2", "Server only")])


class Controller:
    def __init__(self):
        self.isStandby = False
        self.lightsEnabled = False

    def __call__(self, client, mode):
        print("[EnigmaLight] %s %s (standby %s, lights %s)" % (client, mode, self.isStandby, self.lightsEnabled))


controller = Controller()


def Plugins(**kwargs):
    return []
