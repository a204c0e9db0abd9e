# The sample box's stand-in for the MHW2 timer plug-in (another party's, not the suite): its
# settings section config.plugins.mwhepg, the start of the suite's download schedule at session
# start, the restart flags the download leaves before a GUI restart or a reboot, the next wake-up
# time, its menu entries (among them the suite's channel-equivalence editor) and the start of its
# grabber (grabber.py), loaded once a service it grabs on plays.
#
# The suite's start routine calls autostart(reason, **kwargs) of this module (reason 0 at the
# box's start and again with the session, reason 1 at the shut-down) and getNextWakeup() when the
# box asks for its next wake-up. The defaults are a fresh installation's (all off); the sample
# box's values are in its /etc/enigma2/settings.
#
# Files of the box are read and written through boxfiles.py, as the suite reads and writes them.
# What the start does not need (os, gettext) is imported when first needed.
import sys
import time

from Components.config import (ConfigClock, ConfigInteger, ConfigSelection, ConfigSubList,
                               ConfigSubsection, ConfigText, ConfigYesNo, config, configfile)
from Plugins.Plugin import PluginDescriptor
from Tools.Directories import SCOPE_CONFIG, fileExists, resolveFilename
from enigma import eServiceReference


GRABWARDEN = "Plugins.Extensions.kelvoMenu.kvoPlugins.epgHarvest.grabwarden"
MHW2_SERVICE = "1:0:1:75c6:422:1:c00000:0:0:0"
FLAGS_FILE = "/etc/standbyEPG"
FLAGS_MAX = 4096  # the download writes a few words
# What the grabber writes (grabber.py), all in one folder: its channel lists and its log.
GRABBER_FOLDER = "/etc"
CHANNELS_FILE = GRABBER_FOLDER + "/mhw_Chann.epg"
CHANNELS_HD_FILE = GRABBER_FOLDER + "/mhw_ChannHD.epg"
LOG_FILE = GRABBER_FOLDER + "/mhw_Log.epg"
GRABBER_FILES = (CHANNELS_FILE, CHANNELS_HD_FILE, LOG_FILE)


def clock(hour, minute):
    return time.mktime((2000, 1, 1, hour, minute, 0, 0, 1, -1))


def boxTime():
    """Now (seconds since the epoch) by the box's clock, the one its skins' clocks show: the
    system's on a receiver, the simulated one in kelvobox --fast (where time.time() is still the
    machine's)."""
    from Components.Sources.Clock import Clock
    return Clock().time


def extraEntry():
    entry = ConfigSubsection()
    entry.enabled = ConfigYesNo(default=False)
    entry.channel = ConfigText(default="", fixed_size=False)
    entry.name = ConfigText(default="", fixed_size=False)
    entry.timeron = ConfigInteger(default=0, limits=(0, 3600))
    return entry


config.plugins.mwhepg = ConfigSubsection()
mwhepg = config.plugins.mwhepg
mwhepg.activar = ConfigYesNo(default=False)
mwhepg.script_begin = ConfigClock(default=clock(3, 0))
mwhepg.script_end = ConfigClock(default=clock(5, 0))
mwhepg.netlineup = ConfigYesNo(default=False)
mwhepg.remote = ConfigYesNo(default=False)
mwhepg.plutotv = ConfigYesNo(default=False)
mwhepg.dplus = ConfigYesNo(default=False)
mwhepg.service = ConfigText(default=MHW2_SERVICE, fixed_size=False)
mwhepg.standbyOnChannel = ConfigInteger(default=0, limits=(0, 3600))
mwhepg.clearepg = ConfigYesNo(default=False)
mwhepg.saveepg = ConfigYesNo(default=False)
mwhepg.bouquet = ConfigText(default="MHW2", fixed_size=False)
mwhepg.createbouquet = ConfigYesNo(default=False)
mwhepg.bouquetHD = ConfigText(default="MHW2 HD", fixed_size=False)
mwhepg.createbouquetHD = ConfigYesNo(default=False)
# "1" back to the former standby, "2" standby, "3" deep standby, "4" GUI restart, "5" reboot.
mwhepg.action_after = ConfigSelection(default="0", choices=[
    ("0", "Nothing"), ("1", "Back to the former state"), ("2", "Standby"),
    ("3", "Deep standby"), ("4", "Restart GUI"), ("5", "Reboot")])
mwhepg.standbyOnBoot = ConfigSelection(default="0", choices=[
    ("0", "No"), ("1", "Yes"), ("2", "Only after a GUI restart")])
mwhepg.enigmalight = ConfigYesNo(default=False)
mwhepg.hdmicec = ConfigYesNo(default=False)
# The extra MHW2 channels: as many subsections as extrascount says.
mwhepg.extrascount = ConfigInteger(default=0, limits=(0, 16))
mwhepg.extras = ConfigSubList()
for i in range(mwhepg.extrascount.value):
    mwhepg.extras.append(extraEntry())


def grabwarden():
    # Imported when needed: the suite's module, published by the suite.
    from Plugins.Extensions.kelvoMenu.kvoPlugins.epgHarvest.grabwarden import grabwarden
    return grabwarden


def restoreAfterRestart():
    """What the download switched off before a GUI restart or a reboot, put back on. The flags are
    a line the download writes ("HDMICEC ENIGMALIGHT_1"); a file of them that cannot be read is
    left as it is, and one read is removed."""
    if not fileExists(resolveFilename(SCOPE_CONFIG, FLAGS_FILE)):
        return  # the usual start: nothing more to load
    from .boxfiles import readText, remove
    flags = readText(FLAGS_FILE, FLAGS_MAX)
    if flags is None:
        return
    if "HDMICEC " in flags:
        import Components.HdmiCec  # defines config.hdmicec
        config.hdmicec.enabled.value = True
        config.hdmicec.enabled.save()
        configfile.save()
        print("[epgHarvest] restart flags: HDMI-CEC back on")
    at = flags.find("ENIGMALIGHT_")
    if at >= 0:
        rest = flags[at + len("ENIGMALIGHT_"):].split()
        value = rest[0] if rest else ""
        try:
            import Plugins.Extensions.EnigmaLight.plugin  # defines config.plugins.enigmalight
            autostart = config.plugins.enigmalight.autostart
            if value in autostart.choices:
                autostart.value = value
                autostart.save()
                configfile.save()
                print("[epgHarvest] restart flags: EnigmaLight autostart back to %r" % value)
            else:
                print("[epgHarvest] restart flags: %r is no EnigmaLight autostart, it stays" % value[:32])
        except ImportError:
            print("[epgHarvest] restart flags: EnigmaLight is not installed, its autostart stays")
    remove(FLAGS_FILE)


def grabSources():
    """(reference text, name) of the services the grabber grabs on: the MHW2 service (its name
    None: the service's own), then the enabled extra channels."""
    out = [(mwhepg.service.value, None)]
    for entry in mwhepg.extras:
        if entry.enabled.value and entry.channel.value:
            out.append((entry.channel.value, entry.name.value))
    return out


class GrabberStart:
    """Loads and starts the grabber once a service it grabs on plays (at once when one does):
    a box that plays none loads nothing of it."""

    def __init__(self, session):
        self.session = session
        session.nav.event.append(self.navEvent)
        self.navEvent(None)

    def navEvent(self, event):
        playing = self.session.nav.getCurrentlyPlayingServiceReference()
        if playing is None or not any(ref and eServiceReference(ref) == playing for ref, name in grabSources()):
            return
        self.close()
        from . import grabber
        grabber.start(self.session)

    def close(self):
        if self.navEvent in self.session.nav.event:
            self.session.nav.event.remove(self.navEvent)


def _mayHoldLeftovers():
    """Whether the grabber's folder lists a name that a killed write of its files may have left, or
    one of its files is a link (whose file's folder may): a quick look at the names, so that the
    sweep (boxfiles.removeInterruptedWrites, which checks each name whole and opens the folder
    itself, never through a link) and its module are taken only then."""
    import posix  # held by the interpreter from its start
    prefixes = tuple("." + path.rsplit("/", 1)[1] + "." for path in GRABBER_FILES)
    try:
        entries = posix.listdir(resolveFilename(SCOPE_CONFIG, GRABBER_FOLDER))
    except OSError:
        return False
    if any(entry.startswith(prefixes) for entry in entries):
        return True
    for path in GRABBER_FILES:
        try:
            if posix.lstat(resolveFilename(SCOPE_CONFIG, path)).st_mode & 0o170000 == 0o120000:
                return True
        except OSError:
            pass
    return False


_started = []  # the session the start was made for
_grabberStart = []


def autostart(reason, **kwargs):
    if reason == 0 and "session" in kwargs:
        session = kwargs["session"]
        if any(s is session for s in _started):
            return
        _started.append(session)
        try:
            # What writes of the grabber killed before their rename left beside its files.
            if _mayHoldLeftovers():
                from .boxfiles import removeInterruptedWrites
                removeInterruptedWrites(GRABBER_FILES)
        except Exception:
            import traceback
            print("[epgHarvest] the leftovers of cut writes could not be removed:\n" + traceback.format_exc().rstrip())
        try:
            restoreAfterRestart()
        except Exception:
            # Said with its traceback; the grabber and the schedule start all the same.
            import traceback
            print("[epgHarvest] the restart flags could not be put back:\n" + traceback.format_exc().rstrip())
        _grabberStart.append(GrabberStart(session))
        # The host reads only the plug-ins of its own folders: the menu entries of this one are
        # added to its list here, with this folder as their path, as the host gives a plug-in's
        # descriptors the folder it loaded them from.
        from Components.PluginComponent import plugins
        folder = __file__.rpartition("/")[0]
        for descriptor in Plugins(path=folder):
            if descriptor.name:
                descriptor.updateIcon(folder)
                plugins.addPlugin(descriptor)
        # Last: the suite's schedule. Its module missing altogether is said once here; any other
        # failure is the suite's, and reaches the caller (the box goes on without the schedule).
        try:
            warden = grabwarden()
        except ModuleNotFoundError as e:
            if e.name != GRABWARDEN:
                raise
            print("[epgHarvest] %s is not installed: no scheduled EPG download" % GRABWARDEN)
            return
        warden.Initialize(session)
    elif reason == 1 and _started:
        del _started[:]
        while _grabberStart:
            _grabberStart.pop().close()
        grabber = sys.modules.get(__name__.rpartition(".")[0] + ".grabber")
        if grabber is not None:
            grabber.stop()


def sessionstart(reason, session=None, **kwargs):
    if session is not None:
        autostart(reason, session=session)


def getNextWakeup():
    """The begin of the next download window (seconds since the epoch), or -1 when off."""
    if not mwhepg.activar.value:
        return -1
    hour, minute = mwhepg.script_begin.value
    now = boxTime()
    t = time.localtime(now)
    begin = time.mktime((t.tm_year, t.tm_mon, t.tm_mday, hour, minute, 0, 0, 0, -1))
    if begin <= now:
        begin = time.mktime((t.tm_year, t.tm_mon, t.tm_mday + 1, hour, minute, 0, 0, 0, -1))
    return int(begin)


def runNow(session, **kwargs):
    grabwarden().ejecuta(False)


def nextDownload(session, **kwargs):
    grabwarden().ShowAutoRestartInfo()


def grabberLog(session, **kwargs):
    grabwarden().verlog()


def channelEquivalences(session, **kwargs):
    # The suite's editor of /etc/mhw_Equiv.epg, published by the suite.
    from Plugins.Extensions.kelvoMenu.kvoPlugins.epgHarvest import chanpairs
    chanpairs.main(session)


def Plugins(**kwargs):
    ext = PluginDescriptor.WHERE_EXTENSIONSMENU
    return [
        PluginDescriptor(where=PluginDescriptor.WHERE_SESSIONSTART, fnc=sessionstart),
        # Untranslated: the stand-in has no catalogue, and its names are made at the box's start,
        # which loads no translation machinery it does not need. Weighted to be the last four rows.
        PluginDescriptor(name="Channel equivalences", where=ext, fnc=channelEquivalences, weight=50),
        PluginDescriptor(name="EPG download MediaHighway now", where=ext, fnc=runNow, weight=50),
        PluginDescriptor(name="Next EPG download MediaHighway", where=ext, fnc=nextDownload, weight=50),
        PluginDescriptor(name="Log file. EPG download MediaHighway", where=ext, fnc=grabberLog, weight=50),
    ]
