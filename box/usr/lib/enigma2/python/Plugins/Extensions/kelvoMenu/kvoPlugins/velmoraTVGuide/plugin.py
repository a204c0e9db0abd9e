# The sample box's stand-in for the sibling TV guide plug-in (another party's, not the suite):
# the suite's "Programs Guide" rows (the extensions, the event-info plug-ins, the home menu)
# call its main(session, servicelist). Here it opens the host's guide of the channels the
# channel list shows (the one given, else the info bar's: the bouquet of the playing channel),
# each with its event now; with no channel list, or one that shows none, the guide of the
# playing channel. It reads no file.
# The suite's start routine passes the box's start and stop on to autostart(reason, **kwargs):
# the guide has nothing to start. What the guide needs is imported when it opens, not at the
# box's start, which imports this module for autostart alone.


def autostart(reason, **kwargs):
    pass


def channels(servicelist):
    """The channels a channel list shows, markers left out."""
    from Screens.InfoBar import InfoBar
    from ServiceReference import ServiceReference
    if servicelist is None and InfoBar.instance is not None:
        servicelist = InfoBar.instance.servicelist
    rows = getattr(servicelist, "servicelist", None)
    if rows is None or not hasattr(rows, "getRootServices"):
        return []
    return [ServiceReference(ref) for ref in rows.getRootServices() if not ref.startswith("1:64:")]


def main(session, servicelist=None, **kwargs):
    from Screens.EpgSelection import EPGSelection
    from ServiceReference import ServiceReference
    services = channels(servicelist)
    if services:
        session.open(EPGSelection, services)
        return
    playing = session.nav.getCurrentlyPlayingServiceReference()
    if playing is not None:
        session.open(EPGSelection, ServiceReference(playing))
