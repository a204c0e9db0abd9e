# The sample box's stand-in for the plug-in installer (another party's, not the suite): its
# first-run setting config.plugins.velmoraplug.firstrun (off unless the box's settings turn it
# on), its screen VelmoraPlug, and the suite's first-run wizard (setupsteward), opened at session
# start while the setting is on (the setting goes off when the wizard closes) and from the
# extensions by hand.
from Components.ActionMap import ActionMap
from Components.config import ConfigSubsection, ConfigYesNo, config, configfile
from Components.Label import Label
from Plugins.Plugin import PluginDescriptor
from Screens.Screen import Screen

from . import _

config.plugins.velmoraplug = ConfigSubsection()
config.plugins.velmoraplug.firstrun = ConfigYesNo(default=False)


class VelmoraPlug(Screen):
    skin = """<screen name="VelmoraPlug" position="center,center" size="640,120" title="Plug-in installer">
        <widget name="text" position="20,20" size="600,80" font="Regular;22" halign="center" valign="center" />
    </screen>"""

    def __init__(self, session, arg=None):
        Screen.__init__(self, session)
        self.setTitle(_("Plug-in installer"))
        self["text"] = Label(_("There are no plug-ins to install. OK or EXIT closes this screen."))
        self["actions"] = ActionMap(["OkCancelActions"], {"ok": self.leave, "cancel": self.leave}, -1)

    def leave(self):
        self.close()


def openWizard(session, firstRun=False):
    # The suite's module, published by the suite: imported when needed.
    from Plugins.Extensions.VelmoraPlug.setupsteward import setupsteward

    def closed(*args):
        if firstRun:
            config.plugins.velmoraplug.firstrun.value = False
            config.plugins.velmoraplug.firstrun.save()
            configfile.save()

    session.openWithCallback(closed, setupsteward)


def sessionstart(reason, session=None, **kwargs):
    if reason == 0 and session is not None and config.plugins.velmoraplug.firstrun.value:
        openWizard(session, firstRun=True)


def main(session, **kwargs):
    openWizard(session)


def Plugins(**kwargs):
    # Plain names: translating them here would load gettext at the box's start.
    return [PluginDescriptor(where=PluginDescriptor.WHERE_SESSIONSTART, fnc=sessionstart),
            PluginDescriptor(name="Plug-in installer wizard", description="the first-run wizard",
                             where=PluginDescriptor.WHERE_EXTENSIONSMENU, fnc=main, weight=10)]
