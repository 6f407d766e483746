/*
 * Checks the message and the code that InOutError builds from an error number, a path and a
 * refusal. One table pairs each cause with its German and French reason and drives both tests: the
 * first expects the built-in German, the second installs the French module as the application's
 * translator and walks the same rows again. The expected reasons are UTF-8 and pass through
 * QStringToAnsi before the comparison, since what() returns code page bytes.
 */
#include "platform/CodePage.h"
#include "platform/InOutError.h"
#include "platform/LanguageModule.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

using namespace platform;

namespace {

// The code alone does not select the reason: EACCES stands in three rows, and only the refusal
// tells plain "Zugriff verweigert" from the rows about the owner and about write access for
// everyone.
struct Reason {
    int code;
    Refusal refusal;
    const char* german;
    const char* french;
};

// The common causes, and the refusals of files opened by name.
const Reason kReasons[] = {
    {ENOENT, Refusal::None, "Datei oder Verzeichnis nicht gefunden",
     "fichier ou répertoire introuvable"},
    {EACCES, Refusal::None, "Zugriff verweigert", "accès refusé"},
    {EPERM, Refusal::None, "Zugriff verweigert", "accès refusé"},
    {EROFS, Refusal::None, "Dateisystem ist schreibgeschützt",
     "système de fichiers en lecture seule"},
    {ENOSPC, Refusal::None, "Datenträger ist voll", "disque plein"},
    {EDQUOT, Refusal::None, "Speicherkontingent überschritten", "quota de disque dépassé"},
    {EISDIR, Refusal::None, "ist ein Verzeichnis", "est un répertoire"},
    {ENOTDIR, Refusal::None, "ist kein Verzeichnis", "n'est pas un répertoire"},
    {ELOOP, Refusal::None, "ist ein symbolischer Link", "est un lien symbolique"},
    {EEXIST, Refusal::None, "existiert bereits", "existe déjà"},
    {EIO, Refusal::None, "Ein-/Ausgabefehler", "erreur d'entrée/sortie"},
    {kSharingViolation, Refusal::None, "wird von einem anderen Programm benutzt",
     "est utilisé par un autre programme"},
    {EINVAL, Refusal::NotRegularFile, "ist keine reguläre Datei", "n'est pas un fichier ordinaire"},
    {EACCES, Refusal::OtherUsersFile, "gehört einem anderen Benutzer",
     "appartient à un autre utilisateur"},
    {EACCES, Refusal::WritableByAnyone, "ist für alle Benutzer beschreibbar",
     "est modifiable par tous les utilisateurs"},
};

std::string Text(const Reason& r, const std::string& path) {
    return InOutError(r.code, path, r.refusal).what();
}

} // namespace

// "E/A-Fehler <code>: <path>" stays as it is; the reason follows in parentheses, CP1252 like the
// rest of the text.
TEST(InOutErrorText, NamesCodePathAndReason) {
    for (const Reason& r : kReasons) {
        SCOPED_TRACE(r.german);
        // The literal is split after \xDF because a hex escape takes in all hex digits that
        // follow, and the "e" of the path is one.
        EXPECT_EQ(Text(r, "/srv/Stra\xDF"
                          "e/ZEMREC.001"),
                  "E/A-Fehler " + std::to_string(r.code) + ": /srv/Stra\xDF" + "e/ZEMREC.001 (" +
                      QStringToAnsi(QString::fromUtf8(r.german)) + ")");
        // A refusal changes the words only; the code comes back as it was given.
        EXPECT_EQ(InOutError(r.code, "/p", r.refusal).code(), r.code);
    }
    // The rest in the system's words.
    EXPECT_EQ(std::string(InOutError(EMFILE, "/p").what()),
              "E/A-Fehler " + std::to_string(EMFILE) + ": /p (" +
                  QStringToAnsi(QString::fromLocal8Bit(std::strerror(EMFILE))) + ")");
}

TEST(InOutErrorText, ReasonsHaveTheirFrenchTranslation) {
    if (!paths::FileExists(QUORRIN_BIN_DIR "/Quorrin32.FRA"))
        GTEST_SKIP() << "the French module is not built";
    const std::unique_ptr<QTranslator> french =
        ReadLanguageModule(QUORRIN_BIN_DIR "/Quorrin32.FRA");
    ASSERT_NE(french, nullptr);
    QCoreApplication::installTranslator(french.get());
    for (const Reason& r : kReasons) {
        SCOPED_TRACE(r.french);
        EXPECT_EQ(InOutReason(r.code, r.refusal), QString::fromUtf8(r.french));
        EXPECT_EQ(Text(r, "/p"), "E/A-Fehler " + std::to_string(r.code) + ": /p (" +
                                     QStringToAnsi(QString::fromUtf8(r.french)) + ")");
    }
    // Other tests in the process expect the German texts, so the translator is taken out again. A
    // failed EXPECT above does not leave the function, so this line is still reached.
    QCoreApplication::removeTranslator(french.get());
}
