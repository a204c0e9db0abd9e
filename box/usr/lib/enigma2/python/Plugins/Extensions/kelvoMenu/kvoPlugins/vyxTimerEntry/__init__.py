# The sample box's stand-in for the series-timer plug-in's package (another party's, not the
# suite): its translation function.
import gettext


def _(txt):
    return gettext.dgettext("vyxTimerEntry", txt)
