// Runs platform code in a process of its own, for the tests that need one:
//   quorrin-testhelper boxes <count> <kind e|w|i|c> <buttons> <text>
//       shows <count> message boxes; the exit code is the last answer
//   quorrin-testhelper throw
//       event handlers throw a std::runtime_error and an int; exits 0 when the program went on
//   quorrin-testhelper files
//       opens a file-open and a file-save dialog; exits 0 when both are cancelled
//   quorrin-testhelper lock <name> [hold]
//       takes the single-instance lock <name>; exits 0 when it got it, 1 when another process
//       holds it, 2 on a failure; with "hold" it prints "held" and keeps it until it is killed
#include "platform/Dialogs.h"
#include "platform/Process.h"

#include <QEvent>
#include <QObject>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace {

constexpr QEvent::Type kThrowError = QEvent::User;
constexpr QEvent::Type kThrowOther = QEvent::Type(QEvent::User + 1);
constexpr QEvent::Type kQuit = QEvent::Type(QEvent::User + 2);

class Thrower : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() == kThrowError)
            throw std::runtime_error("E/A-Fehler 2: Stra\xDF"
                                     "e");
        if (event->type() == kThrowOther)
            throw 42;
        if (event->type() == kQuit) {
            QCoreApplication::quit();
            return true;
        }
        return QObject::event(event);
    }
};

platform::MsgKind KindOf(const char* letter) {
    switch (letter[0]) {
    case 'w':
        return platform::MsgKind::Warning;
    case 'i':
        return platform::MsgKind::Information;
    case 'c':
        return platform::MsgKind::Confirmation;
    default:
        return platform::MsgKind::Error;
    }
}

} // namespace

int main(int argc, char** argv) {
    // Without an application: the lock is all this mode is about.
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "lock") == 0) {
        const platform::SingleInstanceLock lock(argv[2]);
        if (!lock.Acquired())
            return lock.HeldElsewhere() ? 1 : 2;
        if (argc == 4 && std::strcmp(argv[3], "hold") == 0) {
            std::puts("held");
            std::fflush(stdout);
            for (;;)
                pause();
        }
        return 0;
    }
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    platform::GuardedApplication app(argc, argv);
    if (argc == 6 && std::strcmp(argv[1], "boxes") == 0) {
        const int count = std::atoi(argv[2]);
        int result = 0;
        for (int i = 0; i < count; ++i)
            result = platform::MessageDlg(QString::fromLocal8Bit(argv[5]), KindOf(argv[3]),
                                          static_cast<unsigned>(std::atoi(argv[4])));
        return result;
    }
    if (argc == 2 && std::strcmp(argv[1], "throw") == 0) {
        Thrower thrower;
        QCoreApplication::postEvent(&thrower, new QEvent(kThrowError));
        QCoreApplication::postEvent(&thrower, new QEvent(kThrowOther));
        QCoreApplication::postEvent(&thrower, new QEvent(kQuit));
        return app.exec();
    }
    if (argc == 2 && std::strcmp(argv[1], "files") == 0) {
        const bool chosen =
            platform::OpenFileDialog(nullptr, QStringLiteral("Alle (*.*)|*.*"), QString()) ||
            platform::SaveFileDialog(nullptr, QStringLiteral("Alle (*.*)|*.*"), QString());
        return chosen ? 1 : 0;
    }
    std::fprintf(
        stderr, "usage: quorrin-testhelper boxes <count> <kind> <buttons> <text> | throw | files | "
                "lock <name> [hold]\n");
    return 100;
}
