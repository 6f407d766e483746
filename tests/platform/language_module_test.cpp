/*
 * Checks loading of translation modules and the switch of texts in a running program. The fixture
 * makes modules as the build does: it writes a TS file, compiles it with lrelease and seals the
 * result with the CMake script. LoadLanguageModule then picks one by locale, and the probe
 * functions show which text is in use. Further tests damage a sealed module byte by byte, look at
 * Qt's own dialogs in three languages and count how often forms re-read their texts. The installed
 * translator belongs to the whole process, so each fixture test first loads a neutral module.
 */
#include "platform/LanguageModule.h"

#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "support/ModalWindow.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <QWidget>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <string>

using platform::LoadLanguageModule;
using platform::ReloadAllForms;

namespace {

const char* const kLrelease = "/usr/lib/qt6/bin/lrelease";
// The build's own sealing step, so the tests make their modules exactly as the build does.
const char* const kSealScript = QUORRIN_TEST_DATA "/../../resources/SealModule.cmake";

// Looks the text up anew at each call, so the result follows the module in use. Without a
// translation it is the source text "Daten" itself.
QString Daten() {
    return QCoreApplication::translate("Probe", "Daten");
}
QString Vorgaben() {
    return QCoreApplication::translate("Probe", "Vorgaben");
}

class LanguageModule : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists(kLrelease))
            GTEST_SKIP() << "lrelease is not installed";
        ASSERT_TRUE(dir_.isValid());
        // A module without the probe texts, so every case starts from the built-in ones.
        WriteModule("Base.FRA", {{"Andere", "Autre"}});
        // Locale 1036 finds Base.FRA. Loading it displaces whatever an earlier test left
        // installed, which the next line confirms.
        ASSERT_TRUE(LoadLanguageModule(1036, Dir(), "Base"));
        ASSERT_EQ(Daten(), QStringLiteral("Daten"));
    }

    std::string Dir() const { return dir_.path().toStdString(); }

    // Compiles translations of the context "Probe" into `fileName` in the test directory.
    void WriteModule(const std::string& fileName, const std::map<QString, QString>& texts) {
        // The texts go into the XML unescaped, so they must not contain characters such as & or <.
        QString ts = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
                                    "<TS version=\"2.1\" language=\"fr_FR\">\n<context>\n"
                                    "<name>Probe</name>\n");
        for (const auto& [source, translation] : texts)
            ts += QStringLiteral("<message><source>%1</source><translation>%2</translation>"
                                 "</message>\n")
                      .arg(source, translation);
        ts += QStringLiteral("</context>\n</TS>\n");
        const QString source = QDir(dir_.path()).filePath("module.ts");
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(ts.toUtf8());
        // Closing flushes the text to disk before lrelease, a separate process, reads it.
        file.close();
        // The unsealed result stays in module.qm until the next call overwrites it; the test of
        // damaged modules reads it from there.
        const QString compiled = QDir(dir_.path()).filePath("module.qm");
        ASSERT_EQ(QProcess::execute(kLrelease, {"-silent", source, "-qm", compiled}), 0);
        const QString target = QDir(dir_.path()).filePath(QString::fromStdString(fileName));
        // CMake needs the definitions before -P, or the script would not see IN and OUT.
        ASSERT_EQ(QProcess::execute("cmake", {"-DIN=" + compiled, "-DOUT=" + target, "-P",
                                              QString::fromUtf8(kSealScript)}),
                  0);
        ASSERT_TRUE(QFile::exists(target));
    }

    // A file that cannot be opened gives an empty array.
    QByteArray Bytes(const std::string& fileName) const {
        QFile file(QDir(dir_.path()).filePath(QString::fromStdString(fileName)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void Put(const std::string& fileName, const QByteArray& bytes) {
        QFile file(QDir(dir_.path()).filePath(QString::fromStdString(fileName)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    void WriteGarbage(const std::string& fileName) {
        QFile file(QDir(dir_.path()).filePath(QString::fromStdString(fileName)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kein Sprachmodul");
    }

    QTemporaryDir dir_;
};

TEST_F(LanguageModule, ModuleIsChosenByTheLocalesAbbreviations) {
    // The three-letter extension is tried before the two-letter one, and an unreadable module
    // counts as missing: with garbage in Prog.FRA and a valid Prog.FR, locale 1036 gets "B". A
    // locale without a matching file, known or not, loads nothing.
    const struct Case {
        const char* name;
        std::map<std::string, const char*> modules; // file -> translation of "Daten"; "" garbage
        int locale;
        bool loaded;
        const char* daten;
    } cases[] = {
        {"three letters", {{"Prog.FRA", "Données"}}, 1036, true, "Données"},
        {"two letters", {{"Prog.FR", "Données FR"}}, 1036, true, "Données FR"},
        {"three before two", {{"Prog.FRA", "A"}, {"Prog.FR", "B"}}, 1036, true, "A"},
        {"unreadable three, two", {{"Prog.FRA", ""}, {"Prog.FR", "B"}}, 1036, true, "B"},
        {"German", {{"Prog.DEU", "Daten DE"}, {"Prog.FRA", "A"}}, 1031, true, "Daten DE"},
        {"English", {{"Prog.EN", "Data"}}, 1033, true, "Data"},
        {"other language only", {{"Prog.FRA", "A"}}, 1031, false, "Daten"},
        {"unknown locale", {{"Prog.FRA", "A"}}, 4711, false, "Daten"},
        {"unreadable", {{"Prog.FRA", ""}}, 1036, false, "Daten"},
        // Qt's own search would take these.
        {"not Qt's names",
         {{"Prog.qm", "A"}, {"Prog.FRA.qm", "B"}, {"Prog", "C"}},
         1036,
         false,
         "Daten"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [file, daten] : c.modules) {
            if (*daten)
                WriteModule(file, {{"Daten", QString::fromUtf8(daten)}});
            else
                WriteGarbage(file);
        }
        EXPECT_EQ(LoadLanguageModule(c.locale, Dir(), "Prog"), c.loaded);
        // After a failed load the Base module is still in use, and it has no translation for
        // "Daten", so the source text is expected.
        EXPECT_EQ(Daten(), QString::fromUtf8(c.daten));
        // The next case must find its own files only; a leftover Prog.FRA would win over its
        // Prog.FR.
        for (const auto& [file, daten] : c.modules)
            QFile::remove(QDir(dir_.path()).filePath(QString::fromStdString(file)));
        // A successful case leaves its module installed, and a later failing case would still show
        // that translation.
        ASSERT_TRUE(LoadLanguageModule(1036, Dir(), "Base"));
    }
}

TEST_F(LanguageModule, ModuleThatIsNotWholeIsRefusedLikeAMissingOne) {
    WriteModule("Whole.FRA", {{"Daten", "Données"}, {"Vorgaben", "Préréglages"}});
    const QByteArray whole = Bytes("Whole.FRA");
    // WriteModule has just compiled the same texts, so this is the sealed module without its seal.
    const QByteArray compiled = Bytes("module.qm");
    // The seal adds bytes behind the compiled part. Positions below compiled.size() therefore hit
    // the translations, and those near the end of the whole hit the seal.
    ASSERT_GT(whole.size(), compiled.size());
    // Changes a copy, so each case starts from the intact module. XOR with a value other than zero
    // is certain to alter the byte.
    const auto flipped = [&](std::initializer_list<qsizetype> positions) {
        QByteArray bytes = whole;
        for (qsizetype at : positions)
            bytes[at] = static_cast<char>(bytes[at] ^ 0x24);
        return bytes;
    };
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"bits flipped in the translations",
         flipped({3, compiled.size() / 2, compiled.size() - 2})},
        {"a bit flipped in the check value", flipped({whole.size() - 5})},
        {"cut short", whole.left(whole.size() - 1)},
        {"cut in the translations", whole.left(compiled.size() / 2)},
        {"compiled but never sealed", compiled},
        {"empty", QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put("Prog.FRA", c.bytes);
        // Both ways in must refuse the bytes: reading gives null, and loading returns false and
        // leaves the texts in use alone.
        EXPECT_EQ(platform::ReadLanguageModule(Dir() + "/Prog.FRA"), nullptr);
        EXPECT_FALSE(LoadLanguageModule(1036, Dir(), "Prog"));
        EXPECT_EQ(Daten(), QStringLiteral("Daten"));
    }
    // The same bytes undamaged are accepted, so the refusals above came from the damage and not
    // from the name or the place.
    Put("Prog.FRA", whole);
    EXPECT_TRUE(LoadLanguageModule(1036, Dir(), "Prog"));
    EXPECT_EQ(Daten(), QStringLiteral("Données"));
}

TEST_F(LanguageModule, BuiltFrenchModuleIsSealed) {
    const std::string path = QUORRIN_BIN_DIR "/Quorrin32.FRA";
    if (!platform::paths::FileExists(path))
        GTEST_SKIP() << "the French module is not built";
    const std::unique_ptr<QTranslator> french = platform::ReadLanguageModule(path);
    ASSERT_NE(french, nullptr);
    // The translator is asked directly, without being installed, so the texts of the application
    // stay as they are.
    EXPECT_EQ(french->translate("ResStr", "Daten"), QStringLiteral("Donnees"));
}

TEST_F(LanguageModule, NewModuleReplacesThePreviousOne) {
    WriteModule("Eins.FRA", {{"Daten", "Données"}});
    WriteModule("Zwei.FRA", {{"Vorgaben", "Préréglages"}});
    ASSERT_TRUE(LoadLanguageModule(1036, Dir(), "Eins"));
    EXPECT_EQ(Daten(), QStringLiteral("Données"));
    ASSERT_TRUE(LoadLanguageModule(1036, Dir(), "Zwei"));
    // Zwei has no text for "Daten". If Eins were still installed beneath it, "Données" would show
    // through here.
    EXPECT_EQ(Daten(), QStringLiteral("Daten"));
    EXPECT_EQ(Vorgaben(), QStringLiteral("Préréglages"));
    // A module that is not there leaves the texts in use.
    EXPECT_FALSE(LoadLanguageModule(1036, Dir(), "Drei"));
    EXPECT_EQ(Vorgaben(), QStringLiteral("Préréglages"));
}

TEST_F(LanguageModule, DefaultIsTheRunningProgramsNameAndDirectory) {
    // With only a locale given, the module is looked for beside the running program under the
    // program's own file name, so the test has to place one there.
    const std::string exe =
        platform::paths::FileNamePart(QCoreApplication::applicationFilePath().toStdString());
    const QString module =
        QString::fromStdString(platform::paths::Join(*platform::paths::ProgramDir(), exe + ".FRA"));
    // The file is deleted below, so the test stops if one of that name already exists.
    ASSERT_FALSE(QFile::exists(module));
    WriteModule("Own.FRA", {{"Daten", "Données"}});
    ASSERT_TRUE(QFile::copy(QDir(dir_.path()).filePath("Own.FRA"), module));
    // The result is kept and the module removed before anything is checked, so no failed
    // expectation leaves it beside the program.
    const bool loaded = LoadLanguageModule(1036);
    QFile::remove(module);
    EXPECT_TRUE(loaded);
    // The translation must outlast the file, which is already deleted here.
    EXPECT_EQ(Daten(), QStringLiteral("Données"));
}

// Qt's own texts in the interface language: the real file dialog and message box, as the user
// sees them (offscreen), with every column heading of the file list whole.
TEST(QtTranslations, FileDialogsAndBoxesSpeakTheInterfaceLanguage) {
    if (std::getenv("QUORRIN_DIALOG_LOG"))
        GTEST_SKIP() << "boxes and file dialogs are answered without being shown";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file dialog as on a first start: without the column widths that an earlier dialog of
    // the user saved.
    ASSERT_TRUE(QDir(dir.path()).mkdir("config"));
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    // The variable must be set before the first file dialog is built, because the dialog restores
    // its saved state from there.
    qputenv("XDG_CONFIG_HOME", QDir(dir.path()).filePath("config").toLocal8Bit());
    const struct {
        int locale;
        QStringList dialog; // caption, "Look in:", file name label, "Open", "Cancel"
        QStringList box;    // Yes, No
    } cases[] = {
        {1031, {"Öffnen", "Suchen in:", "Datei&name:", "&Öffnen", "Abbrechen"}, {"&Ja", "&Nein"}},
        {1036,
         {"Ouvrir", "Voir dans :", "&Nom de fichier :", "&Ouvrir", "Annuler"},
         {"&Oui", "&Non"}},
        {1033, {"Open", "Look in:", "File &name:", "&Open", "Cancel"}, {"&Yes", "&No"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        // Qt's source texts are English, so nothing is loaded for 1033 and false is expected. That
        // row comes last, so it also shows that the French texts are gone again.
        EXPECT_EQ(platform::LoadQtTranslations(c.locale), c.locale != 1033)
            << "scripts/install-deps installs Qt's translations";
        QStringList dialog;
        QStringList unfit;
        // The handler has to be in place before OpenFileDialog is called, since that call returns
        // only once the dialog has been closed.
        const testforms::WhenModal<QFileDialog> open([&](QFileDialog* shown) {
            dialog << shown->windowTitle();
            // These are the object names inside Qt's own dialog; a native one of the desktop would
            // not have them.
            for (const char* label : {"lookInLabel", "fileNameLabel"})
                dialog << shown->findChild<QLabel*>(label)->text();
            const auto* buttons = shown->findChild<QDialogButtonBox*>("buttonBox");
            dialog << buttons->button(QDialogButtonBox::Open)->text()
                   << buttons->button(QDialogButtonBox::Cancel)->text();
            const QHeaderView* header = shown->findChild<QTreeView*>("treeView")->header();
            // A column narrower than its size hint cuts its heading; such headings are collected
            // by name for the failure message.
            for (int section = 0; section < header->count(); ++section)
                if (header->sectionSize(section) < header->sectionSizeHint(section))
                    unfit << header->model()->headerData(section, Qt::Horizontal).toString();
            // Rejecting ends the modal call, which then reports no chosen file as nullopt.
            shown->reject();
        });
        EXPECT_EQ(platform::OpenFileDialog(nullptr, "Alle (*.*)|*.*", dir.path()), std::nullopt);
        EXPECT_TRUE(open.Seen());
        EXPECT_EQ(dialog, c.dialog);
        EXPECT_EQ(unfit.join(", ").toStdString(), "") << "headings cut";

        QStringList box;
        const testforms::WhenModal<QMessageBox> ask([&](QMessageBox* shown) {
            box << shown->button(QMessageBox::Yes)->text()
                << shown->button(QMessageBox::No)->text();
            shown->reject();
        });
        platform::MessageDlg("?", platform::MsgKind::Confirmation,
                             platform::mbYes | platform::mbNo);
        EXPECT_TRUE(ask.Seen());
        EXPECT_EQ(box, c.box);
    }
    // qgetenv returns a null array for a variable that was not set. It is then removed again,
    // because an empty value would not be the same state.
    if (savedConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", savedConfig);
}

// A form that re-reads its texts on every language change, as the generated forms do.
struct Retranslated {
    int changes = 0;
    QLabel* label = nullptr;
};

template <class Base> class Form : public Base, public Retranslated {
public:
    explicit Form(QWidget* parent = nullptr) : Base(parent) { label = new QLabel(this); }

protected:
    // Counts language changes only. The event is passed on to Base in any case, so the widget's
    // own handling still runs.
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::LanguageChange) {
            ++changes;
            label->setText(Daten());
        }
        Base::changeEvent(event);
    }
};

TEST_F(LanguageModule, EveryFormIsReReadOnceAndAtOnce) {
    Form<QWidget> main;
    main.show();
    // Children are declared after their parent and so are destroyed first. In the other order the
    // parent would delete objects that live on the stack.
    Form<QWidget> inner(&main);
    Form<QDialog> dialog(&main);
    Form<QWidget> hidden;
    // The four cover a visible window, a widget inside it, a dialog owned by it and a window never
    // shown; none may be left out.
    Retranslated* forms[] = {&main, &inner, &dialog, &hidden};
    // Events from the set-up and from building the forms are delivered first, so the counters
    // start at zero with nothing pending.
    QCoreApplication::processEvents();
    for (auto* form : forms)
        form->changes = 0;

    WriteModule("Prog.FRA", {{"Daten", "Données"}});
    ASSERT_TRUE(LoadLanguageModule(1036, Dir(), "Prog"));
    ReloadAllForms();
    // No events are processed after ReloadAllForms, so the new texts must be in place when it
    // returns.
    for (auto* form : forms) {
        EXPECT_EQ(form->changes, 1);
        EXPECT_EQ(form->label->text(), QStringLiteral("Données"));
    }
    // Qt announces a new translator with language change events of its own. Whatever is still
    // queued is delivered here and must not raise a count from 1 to 2.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    for (auto* form : forms)
        EXPECT_EQ(form->changes, 1);
}

} // namespace
