/*
 * Builds the text an InOutError carries from an error code and an optional refusal. InOutReason
 * asks the refusal table first, then the table of common codes, and last the system's own text;
 * the constructor sets the result in brackets behind the code and the path. The text is fixed
 * while the exception is built, so a later change of language does not alter it.
 */
#include "platform/InOutError.h"

#include "platform/CodePage.h"

#include <QCoreApplication>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// The context must equal the one in the QT_TRANSLATE_NOOP marks below; otherwise the lookup misses
// and the German source text comes back.
QString Translated(const char* text) {
    return QCoreApplication::translate("InOutError", text);
}

const char* CommonReason(int code) {
    switch (code) {
    case ENOENT:
        return QT_TRANSLATE_NOOP("InOutError", "Datei oder Verzeichnis nicht gefunden");
    case EACCES:
    case EPERM:
        return QT_TRANSLATE_NOOP("InOutError", "Zugriff verweigert");
    case EROFS:
        return QT_TRANSLATE_NOOP("InOutError", "Dateisystem ist schreibgeschützt");
    case ENOSPC:
        return QT_TRANSLATE_NOOP("InOutError", "Datenträger ist voll");
    case EDQUOT:
        return QT_TRANSLATE_NOOP("InOutError", "Speicherkontingent überschritten");
    case EISDIR:
        return QT_TRANSLATE_NOOP("InOutError", "ist ein Verzeichnis");
    case ENOTDIR:
        return QT_TRANSLATE_NOOP("InOutError", "ist kein Verzeichnis");
    case ELOOP:
        return QT_TRANSLATE_NOOP("InOutError", "ist ein symbolischer Link");
    case EEXIST:
        return QT_TRANSLATE_NOOP("InOutError", "existiert bereits");
    case EIO:
        return QT_TRANSLATE_NOOP("InOutError", "Ein-/Ausgabefehler");
    case kSharingViolation:
        return QT_TRANSLATE_NOOP("InOutError", "wird von einem anderen Programm benutzt");
    }
    return nullptr;
}

const char* RefusalReason(Refusal refusal) {
    switch (refusal) {
    case Refusal::None:
        break;
    case Refusal::NotRegularFile:
        return QT_TRANSLATE_NOOP("InOutError", "ist keine reguläre Datei");
    case Refusal::OtherUsersFile:
        return QT_TRANSLATE_NOOP("InOutError", "gehört einem anderen Benutzer");
    case Refusal::WritableByAnyone:
        return QT_TRANSLATE_NOOP("InOutError", "ist für alle Benutzer beschreibbar");
    }
    return nullptr;
}

} // namespace

QString InOutReason(int code, Refusal refusal) {
    // The refusal wins over the code because it says more: EACCES with OtherUsersFile names the
    // foreign owner instead of reading "Zugriff verweigert".
    if (const char* reason = RefusalReason(refusal))
        return Translated(reason);
    if (const char* reason = CommonReason(code))
        return Translated(reason);
    // strerror answers in the encoding of the locale, hence the local 8-bit conversion.
    return QString::fromLocal8Bit(std::strerror(code));
}

InOutError::InOutError(int code, const std::string& path, Refusal refusal)
    : std::runtime_error("E/A-Fehler " + std::to_string(code) + ": " + path + " (" +
                         QStringToAnsi(InOutReason(code, refusal)) + ")"),
      code_(code) {}

} // namespace platform
