#include "bridge/COmbrelApp.h"
#include "platform/Dialogs.h"
#include "platform/FormFont.h"
#include "platform/StartFailure.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

static bridge::COmbrelApp theApp;

int main(int argc, char** argv) {
    platform::RequireDisplay("Brenlo");
    platform::GuardedApplication app(argc, argv);
    platform::DisplayReached();
    QApplication::setQuitOnLastWindowClosed(false);
    // The receiver's font, so the bridge's message boxes look the same on every machine.
    platform::UseFormFont();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    theApp.InitInstance(arguments);
    // Workers may still wait in a send, in the remote API or for a message box: the process
    // ends without waiting for them (and without running destructors under their feet).
    std::fflush(nullptr);
    std::_Exit(theApp.ExitCode());
}
