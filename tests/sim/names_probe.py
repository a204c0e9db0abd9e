# A plug-in the kelvobox test EveryPublishedNameIsReachable lays on a copy of the sample box: at
# session start it reaches every name of published_names.tsv (beside it on the box) as another
# party's code would, and writes what it could not reach to names_result.txt, one line each:
# "missing<TAB>module<TAB>class<TAB>name<TAB>why", then "checked N". Nothing is raised to the host.
import importlib
import os
import traceback

from Plugins.Plugin import PluginDescriptor

HERE = os.path.dirname(os.path.abspath(__file__))
SERVICE = '1:0:1:1:1:1:C00000:0:0:0:'


def rows():
    with open(os.path.join(HERE, 'published_names.tsv'), encoding='utf-8') as f:
        for line in f:
            line = line.rstrip('\n')
            if line and not line.startswith('#'):
                yield (line.split('\t') + [''] * 5)[:5]


def module(path):
    return importlib.import_module(path)


def makers(session):
    """How the probe makes an object of each class whose names live on instances or widgets."""
    dialog = session.instantiateDialog
    plugin = lambda: module('Plugins.Extensions.kelvoMenu.plugin')
    guide = lambda: module('Plugins.Extensions.kelvoMenu.kvoPlugins.velmoraTVGuide.guidelet')
    pairs = lambda: module('Plugins.Extensions.kelvoMenu.kvoPlugins.epgHarvest.chanpairs')
    air = lambda: module('Plugins.Extensions.kelvoMenu.kvoPlugins.epgHarvest.airguide')
    steward = lambda: module('Plugins.Extensions.VelmoraPlug.setupsteward')

    def event_and_ref():
        from ServiceReference import ServiceReference
        ref = ServiceReference(session.nav.getCurrentlyPlayingServiceReference())
        return session.nav.getCurrentService().info().getEvent(0), ref

    def event_view():
        from Screens.EventView import EventViewSimple
        return dialog(EventViewSimple, *event_and_ref())

    def grabber():
        g = module('Plugins.Extensions.kelvoMenu.kvoPlugins.epgHarvest.grabwarden').grabwarden
        g.getBouquetList()  # the bouquet root's names come with the first listing
        return g

    return {
        ('Plugins.Extensions.kelvoMenu.plugin', 'kelvoTeamMenu'): lambda: dialog(plugin().kelvoTeamMenu),
        ('Plugins.Extensions.kelvoMenu.plugin', 'kvoSubMenu'): lambda: dialog(plugin().kvoSubMenu),
        ('Plugins.Extensions.kelvoMenu.plugin', 'editaLista'): lambda: dialog(plugin().editaLista),
        ('Plugins.Extensions.kelvoMenu.plugin', 'configurakvomenu'): lambda: dialog(plugin().configurakvomenu),
        ('Screens.EventView', 'EventViewBase'): event_view,
        ('Plugins.Extensions.kelvoMenu.keyquill', 'keyquill'):
            lambda: dialog(module('Plugins.Extensions.kelvoMenu.keyquill').keyquill, titulo='t', texto='abc'),
        ('Plugins.Extensions.kelvoMenu.kvoPlugins.velmoraTVGuide.guidelet', 'vyxEPGSelection'):
            lambda: dialog(guide().vyxEPGSelection),
        ('Plugins.Extensions.kelvoMenu.kvoPlugins.velmoraTVGuide.guidelet', 'VyxViewSimple'):
            lambda: dialog(guide().VyxViewSimple, *event_and_ref()),
        ('Plugins.Extensions.kelvoMenu.kvoPlugins.epgHarvest.chanpairs', 'IniciaSel'): lambda: dialog(pairs().IniciaSel),
        ('Plugins.Extensions.kelvoMenu.kvoPlugins.epgHarvest.chanpairs', 'SelEquiv'):
            lambda: dialog(pairs().SelEquiv, tsource=SERVICE + ' (X)', ttarget='-->' + SERVICE + ' (Y)', avisado=False),
        ('Plugins.Extensions.kelvoMenu.kvoPlugins.epgHarvest.chanpairs', 'ElegirCanal'):
            lambda: dialog(pairs().ElegirCanal, SERVICE + ' (X)'),
        ('Plugins.Extensions.kelvoMenu.kvoPlugins.epgHarvest.airguide', 'airguide'):
            lambda: dialog(air().airguide, 'Probe', 5, SERVICE, '1/1'),
        ('Plugins.Extensions.kelvoMenu.kvoPlugins.epgHarvest.airguide', 'mhwWrapper'): lambda: air().mhwWrapper(),
        ('Plugins.Extensions.kelvoMenu.kvoPlugins.zapRoster.pickbox', 'pickbox'):
            lambda: dialog(module('Plugins.Extensions.kelvoMenu.kvoPlugins.zapRoster.pickbox').pickbox,
                           [('a', 1), ('b', 2)], 'Probe'),
        ('Plugins.Extensions.VelmoraPlug.setupsteward', 'setupsteward'): lambda: dialog(steward().setupsteward),
        ('Plugins.Extensions.VelmoraPlug.setupsteward', 'InstallopkgUpdater'):
            lambda: dialog(steward().InstallopkgUpdater, 'Probe'),
        ('Plugins.Extensions.kelvoMenu.kvoPlugins.epgHarvest.grabwarden', 'grabwarden'): grabber,
        ('Plugins.Extensions.kelvoMenu.kvoPlugins.vyxTimerEntry.taskwarden', 'taskwarden'):
            lambda: module('Plugins.Extensions.kelvoMenu.kvoPlugins.vyxTimerEntry.taskwarden').taskwarden,
    }


def reach(row, objects, make):
    """None when the row's name is there, else why not."""
    mod, cls, name, where, extra = row
    if where == 'setting':
        from Components.config import config
        node = config
        for part in name.split('.')[1:]:
            node = getattr(node, part, None)
            if node is None:
                return 'no such setting'
        return None
    if where == 'patch':
        wanted = getattr(module(mod), extra, None)
        host = getattr(module(cls.rsplit('.', 1)[0]), cls.rsplit('.', 1)[1])
        installed = getattr(host, name, None)
        same = installed is not None and wanted is not None and (
            installed is wanted or getattr(installed, '__name__', '') == extra)
        return None if same else 'the host class has %r in its place' % (installed,)
    m = module(mod)
    if where == 'module':
        return None if hasattr(m, name) else 'not on the module'
    if where == 'class':
        return None if hasattr(getattr(m, cls), name) else 'not on the class'
    key = (mod, cls)
    if key not in objects:
        objects[key] = make[key]()
    obj = objects[key]
    if where == 'widget':
        return None if name in obj.keys() else 'no such widget'
    return None if hasattr(obj, name) else 'not on the object'


def start(reason, session=None, **kwargs):
    lines, checked, objects = [], 0, {}
    try:
        make = makers(session)
        table = list(rows())
        # The probe's own control: a name nobody publishes must come out missing.
        table.append(('Plugins.Extensions.kelvoMenu.plugin', '', 'no_such_published_name', 'module', 'control'))
        for row in table:
            try:
                why = reach(row, objects, make)
            except Exception as e:
                why = '%s: %s' % (type(e).__name__, str(e)[:200])
            checked += 1
            if why is not None:
                lines.append('\t'.join(['missing'] + list(row[:3]) + [why.replace('\t', ' ').replace('\n', ' ')]))
        for obj in objects.values():
            if hasattr(obj, 'doClose') and hasattr(obj, 'keys'):
                try:
                    session.deleteDialog(obj)
                except Exception:
                    pass
    except Exception:
        lines.append('failed\t' + traceback.format_exc().replace('\n', ' | '))
    lines.append('checked %d' % checked)
    with open(os.path.join(HERE, 'names_result.txt'), 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines) + '\n')


def Plugins(**kwargs):
    return [PluginDescriptor(where=PluginDescriptor.WHERE_SESSIONSTART, fnc=start)]
