# The sample box's stand-in for the downloads plug-in (another party's, not the suite): the list
# of callbacks that hear whether updates are available (`updates_event`), its date formatter
# (`formateafecha`), and its check of the updates: half a second after the session starts, every
# callback of the list is called with whether the box's updates list /etc/lastupdates.txt is there.
#
# The suite's start routine calls autostart(reason, **kwargs) of this module (reason 0 at the
# box's start and again with the session, reason 1 at the shut-down) and netStart(reason,
# **kwargs) when the network comes up. Files of the box are reached through resolveFilename:
# this code sees the machine's paths.
import time

from enigma import eTimer
from Tools.Directories import SCOPE_SYSETC, fileExists, resolveFilename

# Callables called with one argument, whether updates are available.
updates_event = []


def formateafecha(lafecha=None, sepa="/", corta=False, hora=False):
    """A date (a time.struct_time; now when None) as "15/12/2026", "15/12/26" when short, with
    " 18:30" after it when the time is asked for."""
    if lafecha is None:
        lafecha = time.localtime()
    year = lafecha.tm_year % 100 if corta else lafecha.tm_year
    fecha = "%02d%s%02d%s%02d" % (lafecha.tm_mday, sepa, lafecha.tm_mon, sepa, year)
    if hora:
        fecha += " %02d:%02d" % (lafecha.tm_hour, lafecha.tm_min)
    return fecha


def hayactualizaciones():
    return fileExists(resolveFilename(SCOPE_SYSETC, "lastupdates.txt"))


def compruebaactualizaciones():
    hay = hayactualizaciones()
    for callback in list(updates_event):
        callback(hay)


checkTimer = eTimer()
checkTimer.callback.append(compruebaactualizaciones)


def autostart(reason, **kwargs):
    if reason == 0 and "session" in kwargs:
        checkTimer.start(500, True)
    elif reason == 1:
        checkTimer.stop()


def netStart(reason, **kwargs):
    pass
