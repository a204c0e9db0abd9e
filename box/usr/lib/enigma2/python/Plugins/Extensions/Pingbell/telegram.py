# The sample box's stand-in for the notifier plug-in (another party's, not the suite): the
# notices it would send to a chat are printed instead.
import sys


def Isactive():
    return True


def SendMessage(title, message, mark):
    sys.stdout.write("[Pingbell] %s %s\n%s\n" % (mark, title, message))
    sys.stdout.flush()
