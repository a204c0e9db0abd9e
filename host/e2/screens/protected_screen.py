# Screens.ProtectedScreen: the mix-in of protected Python screens, and the helper C++ screens go
# through. _, _configured, _setupPin and protectionActive are set on the module in C++.

from Screens.InputBox import PinInput
from Screens.MessageBox import MessageBox

def _askPin(screen, callback, pin):
    screen.session.openWithCallback(callback, PinInput, pinList=[pin], triesEntry=None,
                                    title=_("Please enter the correct PIN code"),
                                    windowTitle=_("Enter PIN code"))

def _showAgain(screen):
    # The screen was not shown yet when the PIN input opened over it.
    if screen.session.current_dialog is screen:
        screen.show()

def _wrongPin(screen, then):
    screen.session.openWithCallback(then, MessageBox, _("The PIN code you entered is wrong."),
                                    MessageBox.TYPE_ERROR, timeout=3)

class ProtectedScreen:
    def __init__(self):
        if _configured() and self.isProtected():
            self.onFirstExecBegin.append(self.askProtectionPin)

    def isProtected(self):
        return protectionActive()

    def protectedWithPin(self):
        return _setupPin()

    def askProtectionPin(self):
        _askPin(self, self.pinEntered, self.protectedWithPin())

    def pinEntered(self, result):
        if result is None:
            self.closeProtectedScreen()
        elif not result:
            _wrongPin(self, self.closeProtectedScreen)
        else:
            _showAgain(self)

    def closeProtectedScreen(self, result=None):
        self.close(None)

def protectScreen(screen, section=""):
    if not protectionActive(section):
        return
    def entered(result):
        if result is None:
            screen.close(None)
        elif not result:
            _wrongPin(screen, lambda *args: screen.close(None))
        else:
            _showAgain(screen)
    screen.onFirstExecBegin.append(lambda: _askPin(screen, entered, _setupPin()))
