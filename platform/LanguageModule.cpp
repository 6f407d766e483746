#include "platform/LanguageModule.h"

#include "platform/CodePage.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QEvent>
#include <QFile>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>
#include <QWidget>
#include <climits>
#include <memory>
#include <unistd.h>

namespace platform {

namespace {

struct Abbreviations {
    int locale;
    const char* three;
    const char* two;
    const char* qt; // the name of Qt's own translations, none for Qt's built-in English
};

constexpr Abbreviations kLanguages[] = {
    {1031, "DEU", "DE", "qtbase_de"},
    {1036, "FRA", "FR", "qtbase_fr"},
    {1033, "ENU", "EN", nullptr},
};

const Abbreviations* Language(int locale) {
    for (const Abbreviations& l : kLanguages)
        if (l.locale == locale)
            return &l;
    return nullptr;
}

// Puts `translator` in the place of the one installed there before (none for nullptr).
void Install(std::unique_ptr<QTranslator>& installed, std::unique_ptr<QTranslator> translator) {
    if (installed)
        QCoreApplication::removeTranslator(installed.get());
    installed = std::move(translator);
    if (installed)
        QCoreApplication::installTranslator(installed.get());
}

std::unique_ptr<QTranslator>& Installed() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

std::unique_ptr<QTranslator>& InstalledQt() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

std::string ExecutablePath() {
    std::string buffer(PATH_MAX, '\0');
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0)
        return {};
    buffer.resize(static_cast<size_t>(n));
    return buffer;
}

std::string WithoutExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// A translator that owns the module's bytes, which Qt reads in place.
class ModuleTranslator : public QTranslator {
public:
    explicit ModuleTranslator(QByteArray bytes) : bytes_(std::move(bytes)) {}
    bool Load(qsizetype length) {
        return load(reinterpret_cast<const uchar*>(bytes_.constData()), static_cast<int>(length));
    }

private:
    QByteArray bytes_;
};

// What our build appends to the compiled translations (see resources/SealModule.cmake): the
// SHA-256 of everything before it, in lower-case hexadecimal.
const QByteArray kSealTag = QByteArrayLiteral("\nQuorrin module SHA-256 ");
constexpr qsizetype kHashDigits = 64;
constexpr qint64 kModuleSizeLimit = 64 * 1024 * 1024;

} // namespace

std::unique_ptr<QTranslator> ReadLanguageModule(const std::string& path) {
    // Exactly this file: Qt's own search would also try "<path>.qm" and shortened names such as
    // "Quorrin32.qm", which are not modules of this program.
    if (!paths::FileExists(path))
        return nullptr;
    QFile file(AnsiToQString(path));
    if (file.size() > kModuleSizeLimit || !file.open(QIODevice::ReadOnly))
        return nullptr;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return nullptr;
    // Qt's reader trusts the file: a few flipped bits can crash it. Only a whole module is read.
    const qsizetype sealLength = kSealTag.size() + kHashDigits + 1;
    if (bytes.size() < sealLength || !bytes.endsWith('\n'))
        return nullptr;
    const qsizetype length = bytes.size() - sealLength;
    if (bytes.mid(length, kSealTag.size()) != kSealTag)
        return nullptr;
    const QByteArray stated = bytes.mid(length + kSealTag.size(), kHashDigits);
    const QByteArray actual = QCryptographicHash::hash(QByteArrayView(bytes.constData(), length),
                                                       QCryptographicHash::Sha256)
                                  .toHex();
    if (stated != actual)
        return nullptr;
    auto translator = std::make_unique<ModuleTranslator>(std::move(bytes));
    if (!translator->Load(length))
        return nullptr;
    return translator;
}

bool LoadLanguageModule(int locale, const std::string& programDir, const std::string& programName) {
    const Abbreviations* language = Language(locale);
    if (!language)
        return false;

    const std::optional<std::string> dir =
        programDir.empty() ? paths::ProgramDir() : std::optional<std::string>(programDir);
    const std::optional<std::string> name =
        programName.empty() ? paths::ToAnsi(WithoutExtension(paths::FileNamePart(ExecutablePath())))
                            : std::optional<std::string>(programName);
    if (!dir || !name)
        return false;
    std::unique_ptr<QTranslator> translator;
    for (const char* abbreviation : {language->three, language->two}) {
        translator = ReadLanguageModule(paths::Join(*dir, *name + "." + abbreviation));
        if (translator)
            break;
    }
    // Without a module the texts in use stay, as with a module that cannot be read.
    if (!translator)
        return false;

    Install(Installed(), std::move(translator));
    return true;
}

bool LoadQtTranslations(int locale) {
    const Abbreviations* language = Language(locale);
    auto translator = std::make_unique<QTranslator>();
    const bool found = language && language->qt &&
                       translator->load(QString::fromLatin1(language->qt),
                                        QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // English, or an unknown locale: Qt's own texts in English, not those of a language before.
    Install(InstalledQt(), found ? std::move(translator) : nullptr);
    return found;
}

void ReloadAllForms() {
    // Installing a translator posts its own LanguageChange events (and Qt delivers them twice to a
    // dialog that has a parent); the forms are re-read here once, right now, instead.
    QCoreApplication::removePostedEvents(nullptr, QEvent::LanguageChange);
    // A form's handler may open or close windows meanwhile.
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        windows << window;
    for (const QPointer<QWidget>& window : windows) {
        // A window with a parent gets the event from its parent.
        if (!window || window->parentWidget() || window->windowType() == Qt::Desktop)
            continue;
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(window, &change);
    }
}

} // namespace platform
