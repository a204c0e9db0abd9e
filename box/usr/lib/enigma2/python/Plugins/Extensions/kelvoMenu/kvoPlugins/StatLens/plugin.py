# The sample box's stand-in for the information plug-in (another party's, not the suite): the
# screen the suite's main-menu entry "Information" opens (iniciainfo, called with the session),
# a notice of what the receiver is.
from boxbranding import getMachineBrand, getMachineName
from Screens.MessageBox import MessageBox


def iniciainfo(session, **kwargs):
    text = "%s %s\n%s" % (getMachineBrand(), getMachineName(), _("kelvobox sample receiver"))
    session.open(MessageBox, text, MessageBox.TYPE_INFO, title=_("Information"))
