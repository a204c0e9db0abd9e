# The sample box's stand-in for the series-timer plug-in (another party's, not the suite): its
# settings, its two menu entries and the start of the suite's series schedule at session start.
import time

from Components.config import ConfigClock, ConfigSubsection, ConfigYesNo, config

config.plugins.VyxTimerEntry = ConfigSubsection()
config.plugins.VyxTimerEntry.time = ConfigClock(default=time.mktime((2000, 1, 1, 4, 0, 0, 0, 1, -1)))
config.plugins.VyxTimerEntry.airguide = ConfigYesNo(default=False)
config.plugins.VyxTimerEntry.phone = ConfigYesNo(default=False)


def autostart(reason, **kwargs):
    if reason == 0 and "session" in kwargs:
        from Plugins.Extensions.kelvoMenu.kvoPlugins.vyxTimerEntry.taskwarden import taskwarden
        taskwarden.Initialize(kwargs["session"])


def startsearch(session, **kwargs):
    from Plugins.Extensions.kelvoMenu.kvoPlugins.vyxTimerEntry.taskwarden import taskwarden
    taskwarden.ejecuta()


def mainmenu(menuid, **kwargs):
    return []
