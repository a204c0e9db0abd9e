# The sample box's stand-in for the series-timer plug-in's package (another party's, not the
# suite): its translation function.


def _(txt):
    import gettext  # when first needed: the box's start imports nothing it does not use

    return gettext.dgettext("vyxTimerEntry", txt)
