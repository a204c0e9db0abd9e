# Components.ServiceEventTracker's InfoBarBase: the mix-in of info bars of other parties' (a movie
# player, say). While one is open and the last opened, the playing service's events go to its
# handlers, not to earlier info bars' (_pushInfoBar and _popInfoBar, set on the module in C++).


class InfoBarBase(object):
    onInfoBarOpened = []
    onInfoBarClosed = []

    @staticmethod
    def connectInfoBarOpened(fnc):
        if fnc not in InfoBarBase.onInfoBarOpened:
            InfoBarBase.onInfoBarOpened.append(fnc)

    @staticmethod
    def disconnectInfoBarOpened(fnc):
        if fnc in InfoBarBase.onInfoBarOpened:
            InfoBarBase.onInfoBarOpened.remove(fnc)

    @staticmethod
    def infoBarOpened(infobar):
        for x in list(InfoBarBase.onInfoBarOpened):
            x(infobar)

    @staticmethod
    def connectInfoBarClosed(fnc):
        if fnc not in InfoBarBase.onInfoBarClosed:
            InfoBarBase.onInfoBarClosed.append(fnc)

    @staticmethod
    def disconnectInfoBarClosed(fnc):
        if fnc in InfoBarBase.onInfoBarClosed:
            InfoBarBase.onInfoBarClosed.remove(fnc)

    @staticmethod
    def infoBarClosed(infobar):
        for x in list(InfoBarBase.onInfoBarClosed):
            x(infobar)

    def __init__(self, steal_current_service=False):
        _pushInfoBar(self)
        self.onClose.append(self.__infoBarClose)
        InfoBarBase.infoBarOpened(self)

    def __infoBarClose(self):
        _popInfoBar(self)
        InfoBarBase.infoBarClosed(self)
