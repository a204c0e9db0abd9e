# The sample box's stand-in for the channel-selection sub-plug-in's use of the suite (another
# party's code, not the suite): an entry of the extensions that opens the suite's choice box with
# three entries and prints the value chosen ("None" when the box is left), and one that shows the
# sub-plug-in's channel list in the suite's layout with its pictures (the live picture and the
# service number; EXIT closes it).
from Plugins.Plugin import PluginDescriptor

CHOICES = [("Kelvo One", "kelvo-one"), ("Kelvo Two", "kelvo-two"), ("Kelvo Three", "kelvo-three")]


def chosen(value):
    print("[ZapRosterDemo] chosen: %s" % (value,))


def main(session, **kwargs):
    # Imported when needed: the suite's module, published by the suite.
    from Plugins.Extensions.kelvoMenu.kvoPlugins.zapRoster.pickbox import pickbox
    session.openWithCallback(chosen, pickbox, CHOICES, "Pick a channel")


def layoutScreens():
    """The sub-plug-in's channel list in both of the suite's layouts: it fills the widgets they
    name and shows the event of the channel under its cursor."""
    from Screens.Screen import Screen
    from Components.ActionMap import ActionMap
    from Components.ServiceList import ServiceList
    from Components.MenuList import MenuList
    from Components.Label import Label
    from Components.Pixmap import Pixmap
    from Components.Sources.ServiceEvent import ServiceEvent
    from Plugins.Extensions.kelvoMenu.kvoPlugins.zapRoster import chanskin

    class ZapRosterBase(Screen):
        def __init__(self, session):
            Screen.__init__(self, session)
            self["list"] = ServiceList(self)
            self["list2"] = MenuList([("Next: Late News", 1)])
            for key in ("red", "green", "yellow", "blue", "info", "menu", "chmas", "chmenos"):
                self["key_" + key] = Label(key.upper())
            self["ititulo"] = Label("Favourites")
            self["icanal"] = Label("Kelvo One")
            self["infodch"] = Label("What comes next")
            for name in ("img_picon", "flecha_abj", "flecha_arr", "flecha_medio", "servicelist_arr",
                         "servicelist_abj", "eventos_arr", "eventos_abj"):
                self[name] = Pixmap()
            self["linea_arr"] = Label("")
            self["linea_abj"] = Label("")
            self["ServiceEvent"] = ServiceEvent()
            self["ServiceEvent"].newService(session.nav.getCurrentlyPlayingServiceReference())
            self["actions"] = ActionMap(["OkCancelActions"], {"cancel": self.close, "ok": self.close}, -1)

    class zapRoster(ZapRosterBase):
        skin = chanskin.zapRosterskin

        def __init__(self, session):
            ZapRosterBase.__init__(self, session)
            self.skinName = "zapRoster"

    class zapRosterNOPIP(ZapRosterBase):
        skin = chanskin.zapRosterNOPIPskin

        def __init__(self, session):
            ZapRosterBase.__init__(self, session)
            self.skinName = "zapRosterNOPIP"

    return zapRoster, zapRosterNOPIP


def layout(session, **kwargs):
    session.open(layoutScreens()[0])


def Plugins(**kwargs):
    return [PluginDescriptor(name="Choice box demo", description="opens the suite's choice box",
                             where=PluginDescriptor.WHERE_EXTENSIONSMENU, fnc=main),
            PluginDescriptor(name="Channel list layout demo", description="the suite's channel list layout",
                             where=PluginDescriptor.WHERE_EXTENSIONSMENU, fnc=layout)]
