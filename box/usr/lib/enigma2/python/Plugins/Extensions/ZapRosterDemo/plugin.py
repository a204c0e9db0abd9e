# The sample box's stand-in for the channel-selection sub-plug-in's use of the suite's choice box
# (another party's code, not the suite): an entry of the extensions that opens the box with three
# entries and prints the value chosen ("None" when the box is left).
from Plugins.Plugin import PluginDescriptor

CHOICES = [("Kelvo One", "kelvo-one"), ("Kelvo Two", "kelvo-two"), ("Kelvo Three", "kelvo-three")]


def chosen(value):
    print("[ZapRosterDemo] chosen: %s" % (value,))


def main(session, **kwargs):
    # Imported when needed: the suite's module, published by the suite.
    from Plugins.Extensions.kelvoMenu.kvoPlugins.zapRoster.pickbox import pickbox
    session.openWithCallback(chosen, pickbox, CHOICES, "Pick a channel")


def Plugins(**kwargs):
    return [PluginDescriptor(name="Choice box demo", description="opens the suite's choice box",
                             where=PluginDescriptor.WHERE_EXTENSIONSMENU, fnc=main)]
