# The sample box's stand-in for the MHW2 timer plug-in's grabber (another party's, not the
# suite). On a receiver the grabber reads the MediaHighway 2 tables while an MHW2 service plays;
# here, once the MHW2 service of config.plugins.mwhepg.service or an enabled extra channel has
# played for 8 seconds without a change, it "receives" a fixed package: it writes the channel
# lists /etc/mhw_Chann.epg and /etc/mhw_ChannHD.epg (ISO-8859-1) and its log /etc/mhw_Log.epg,
# and puts a few events (now and the next hours) of the listed channels into the EPG cache, also
# for the receiver's channels /etc/mhw_Equiv.epg pairs them with. One grab per stay on a service.
import re
import time

from ServiceReference import ServiceReference
from enigma import eEPGCache, eServiceReference, eTimer

from .plugin import CHANNELS_FILE, CHANNELS_HD_FILE, LOG_FILE, boxTime, grabSources

SETTLE_MS = 8000
EVENT_SECONDS = 3600
EVENTS_PER_CHANNEL = 4
EQUIV_FILE = "/etc/mhw_Equiv.epg"
# The suite's editor's bounds (this plug-in's own copy of them): whatever it writes is read whole
# here too, its pairs counted as it counts them.
EQUIV_MAX_BYTES = 16 << 20
EQUIV_MAX_ENTRIES = 100000
# The suite's editor's pair: a line that starts with a decimal digit, its source reference up to
# the first blank or tab, then after those a target reference that starts with a digit too. Lines
# end at "\n", "\r\n" or "\r" only, and only blanks and tabs part the fields.
EQUIV_LINE_END = re.compile(r"\r\n|\r|\n")
EQUIV_PAIR = re.compile(r"([0-9][^ \t]*)[ \t]+([0-9][^ \t]*)")

# The package's channels, services of the box's lamedb on 19.2E (namespace C00000):
# (name, "sid:tsid:onid", titles of the hours from now on).
CHANNELS = [
    ("Kelvo Cine", "7601:423:1", ["Western Night", "The Long Road", "Harbour Lights", "Late Show"]),
    ("Kelvo Series", "7602:423:1", ["City Detectives", "Hospital Ward", "The Farm", "City Detectives"]),
    ("Kelvo M\u00fasica", "7603:423:1", ["Top Hits", "Jazz Hour", "Live on Stage", "Night Mix"]),
]
# (name, "type:sid:tsid:onid", titles): the type first (0x19, HD).
CHANNELS_HD = [
    ("Kelvo Cine HD", "19:7611:423:1", ["Western Night", "The Long Road", "Harbour Lights", "Late Show"]),
]


def reference(fragment):
    fields = fragment.split(":")
    if len(fields) == 3:
        fields.insert(0, "1")
    return "1:0:%s:C00000:0:0:0:" % ":".join(fields).upper()


def equivalences():
    """(source, target) reference texts of /etc/mhw_Equiv.epg: nothing without it, or when it
    cannot be read (said); as the suite's editor reads it, at most 16 MiB and 100,000 entries."""
    from .boxfiles import readText
    text = readText(EQUIV_FILE, EQUIV_MAX_BYTES)
    pairs = []
    for line in EQUIV_LINE_END.split(text or ""):
        pair = EQUIV_PAIR.match(line)
        if pair:
            if len(pairs) == EQUIV_MAX_ENTRIES:
                print("[epgHarvest] %s: more than %d equivalences, the rest left out" % (EQUIV_FILE, EQUIV_MAX_ENTRIES))
                break
            pairs.append(pair.groups())
    return pairs


def same(a, b):
    return eServiceReference(a) == eServiceReference(b)


class Grabber:
    def __init__(self, session):
        self.session = session
        self.playing = None  # reference text of the service that plays
        self.grabbed = False
        self.settle = eTimer()
        self.settle.callback.append(self.settled)
        session.nav.event.append(self.navEvent)
        self.navEvent(None)

    def close(self):
        self.settle.stop()
        if self.navEvent in self.session.nav.event:
            self.session.nav.event.remove(self.navEvent)

    def sources(self):
        """(reference text, name) of the services a grab runs on."""
        return [(ref, name if name is not None else ServiceReference(ref).getServiceName() or "MHW2")
                for ref, name in grabSources()]

    def navEvent(self, event):
        ref = self.session.nav.getCurrentlyPlayingServiceReference()
        text = ref.toString() if ref is not None else None
        if text == self.playing:
            return
        self.playing = text
        self.grabbed = False
        self.settle.stop()
        if text and self.source(text):
            self.settle.start(SETTLE_MS, True)

    def source(self, text):
        for ref, name in self.sources():
            if ref and same(ref, text):
                return ref, name
        return None

    def settled(self):
        if self.grabbed or not self.playing:
            return
        found = self.source(self.playing)
        if found:
            self.grabbed = True
            grab(*found)


def grab(service, name):
    # The box's clock, by which the guide's "now" is looked up.
    now = int(boxTime())
    stamp = time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(now))
    sd = "".join("(%s) %s\n" % (channel, ids) for channel, ids, titles in CHANNELS)
    hd = "".join("(%s) %s\n" % (channel, ids) for channel, ids, titles in CHANNELS_HD)
    from .boxfiles import writeText
    writeText(CHANNELS_FILE, "# MHW2 channels of %s, %s: (NAME) sid:tsid:onid\n%s" % (name, stamp, sd), "iso-8859-1")
    writeText(CHANNELS_HD_FILE, "# MHW2 HD channels of %s, %s: (NAME) type:sid:tsid:onid\n%s" % (name, stamp, hd),
              "iso-8859-1")

    pairs = [(eServiceReference(source), target) for source, target in equivalences()]
    cache = eEPGCache.getInstance()
    first = now - now % EVENT_SECONDS
    events = 0
    for channel, ids, titles in CHANNELS + CHANNELS_HD:
        ref = reference(ids)
        key = eServiceReference(ref)
        services = [ref] + [target for source, target in pairs if source == key]
        programme = [(first + i * EVENT_SECONDS, EVENT_SECONDS, title, channel, "")
                     for i, title in enumerate(titles[:EVENTS_PER_CHANNEL])]
        cache.importEvents(services, programme)
        events += len(programme) * len(services)

    log = ("MHW2 grab on %s (%s), %s\n"
           "channels: %d, HD channels: %d, equivalences: %d\n"
           "events: %d from %s\n" % (name, service, stamp, len(CHANNELS), len(CHANNELS_HD), len(pairs), events,
                                     time.strftime("%H:%M", time.localtime(first))))
    writeText(LOG_FILE, log, "iso-8859-1")
    print("[epgHarvest] MHW2 grab on %s: %d channels, %d HD channels, %d events" % (name, len(CHANNELS),
                                                                                  len(CHANNELS_HD), events))


_grabber = []


def start(session):
    stop()
    _grabber.append(Grabber(session))


def stop():
    while _grabber:
        _grabber.pop().close()
