# The sample box's stand-in for the downloads plug-in's package (another party's, not the
# suite): its translation function, the package's own catalogue first, then the host's.


def _(txt):
    import gettext  # when first needed: the box's start imports nothing it does not use

    t = gettext.dgettext("descargasKVO", txt)
    if t == txt:
        t = gettext.gettext(txt)
    return t
