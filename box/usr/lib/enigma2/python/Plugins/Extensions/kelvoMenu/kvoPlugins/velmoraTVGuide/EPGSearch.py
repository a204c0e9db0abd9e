# A stand-in for the sibling TV guide's search module on the sample box. The real module is not
# part of this project; this one offers the names the single-channel guide imports, so that the
# guide loads and its search keys do something plain:
#   EPGSearch(session, text, service=None, flag=False, services=None, onlyThisChannel=False):
#       a screen listing the events whose title holds `text` (or, for ":genero:", the events of
#       the selected genre... here simply every coming event), on every channel or one;
#   getBouquetServices(): the services of the TV bouquets, as reference texts;
#   getgenero(event, size, flag=False): (genre text, "", genre picture path) of an event (the
#       guide passes two arguments, the event view a third, unused here);
#   geticonogenero(code, size): the path of a genre icon, or None;
#   rutapiconS(reftext): the picon path of a service;
#   isInTimer(...): whether a record timer covers an event (None here: the guide asks the box).
from enigma import eEPGCache, eServiceCenter, eServiceReference
from Screens.Screen import Screen
from Components.ActionMap import ActionMap
from Components.Label import Label
from Components.MenuList import MenuList
from Tools.Directories import fileExists
from time import localtime, strftime

GENRES = {
    1: 'Movie', 2: 'News', 3: 'Show', 4: 'Sports', 5: 'Children', 6: 'Music', 7: 'Arts',
    8: 'Social', 9: 'Education', 10: 'Leisure',
}


def getBouquetServices():
    services = []
    center = eServiceCenter.getInstance()
    bouquets = center.list(eServiceReference('1:7:1:0:0:0:0:0:0:0:FROM BOUQUET "bouquets.tv" ORDER BY bouquet'))
    for bouquet in (bouquets.getContent('R') if bouquets else []):
        content = center.list(bouquet)
        for ref in (content.getContent('S') if content else []):
            if ref not in services and not ref.startswith('1:64:'):
                services.append(ref)
    return services


def getgenero(event, size, flag=False):
    # The guide passes the event and the picture size; the event view adds a third, unused flag.
    genres = event.getGenreDataList() if event is not None else []
    if not genres:
        return ('', '', '')
    text = GENRES.get(genres[0][0], '')
    icon = geticonogenero(genres[0][0], size) or ''
    return (text, '', icon)


def geticonogenero(code, size):
    path = '/usr/share/enigma2/genre/%d.png' % code
    return path if fileExists(path) else None


def rutapiconS(reftext):
    return '/usr/share/enigma2/picon/' + reftext.rstrip(':').replace(':', '_') + '.png'


def isInTimer(*args):
    return None


class EPGSearch(Screen):
    skin = """<screen name="EPGSearch" position="center,center" size="1000,560" title="EPG Search">
        <widget name="text" position="20,10" size="960,34" font="Regular;24" />
        <widget name="list" position="20,54" size="960,480" font="Regular;22" itemHeight="32" />
    </screen>"""

    def __init__(self, session, text, service=None, flag=False, services=None, onlyThisChannel=False):
        Screen.__init__(self, session)
        self.searchText = text
        rows = []
        if text == ':genero:':
            title = 'Events by genre'
            found = eEPGCache.getInstance().search(('RIBDTN', 200, eEPGCache.PARTIAL_TITLE_SEARCH, '', eEPGCache.NO_CASE_CHECK))
        elif text and text != 'xNAx':
            title = 'Search: %s' % text
            found = eEPGCache.getInstance().search(('RIBDTN', 200, eEPGCache.PARTIAL_TITLE_SEARCH, text, eEPGCache.NO_CASE_CHECK))
        else:
            title = 'Nothing to search for'
            found = []
        own = None
        if onlyThisChannel and service is not None:
            own = (service.ref if hasattr(service, 'ref') else eServiceReference(str(service))).toCompareString()
        for ref, eventid, begin, duration, name, channel in found:
            if own is not None and eServiceReference(ref).toCompareString() != own:
                continue
            rows.append(('%s  %s  %s' % (strftime('%a %d.%m %H:%M', localtime(begin)), channel, name), (ref, eventid)))
        self['text'] = Label(title)
        self['list'] = MenuList(rows)
        self['actions'] = ActionMap(['OkCancelActions', 'DirectionActions'], {
            'ok': self.close,
            'cancel': self.close,
            'up': self['list'].up,
            'down': self['list'].down,
        }, -1)
