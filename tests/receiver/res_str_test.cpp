/*
 * Checks the receiver's numbered texts, first in German as ResStr returns them and then through
 * the French language module. The German tests compare wording, blanks and line ends literally,
 * because the German text is also the key under which its translation is looked up. The French
 * tests share a fixture that loads the module and asks it directly, where an empty answer means a
 * missing translation. Two of them collect their texts on their own: one runs lupdate over the
 * sources and looks up each extracted message, the other builds the forms and reads the texts from
 * their widgets and actions.
 */
#include "platform/LanguageModule.h"
#include "receiver/RecForm.h"
#include "receiver/common/ResStr.h"
#include "receiver/forms/InfoForm.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

// Ids whose texts are held to 42 characters in both languages. Each of them is in kAllTexts as
// well.
const int kStatusTexts[] = {65280, 65281, 65283, 65284, 65285, 65286,
                            65287, 65288, 65289, 65290, 65311};
// Ids that must give a text in German and have a French form. The numbering has gaps: 65282 and
// 65312, for example, are left out and must give an empty string.
const int kAllTexts[] = {65280, 65281, 65283, 65284, 65285, 65286, 65287, 65288, 65289, 65290,
                         65291, 65292, 65293, 65294, 65296, 65297, 65298, 65299, 65300, 65301,
                         65302, 65303, 65304, 65305, 65306, 65307, 65308, 65309, 65310, 65311,
                         65319, 65320, 65321, 65322, 65323, 65324, 65325, 65326, 65327};

TEST(ResStr, StatusTextsAreBlankFilledToFortyTwoCharacters) {
    const std::pair<int, QString> texts[] = {
        {65284, QString::fromUtf8("Übertragung unterbrochen")},
        {65286, QString::fromUtf8("Zählerfehler !")},
        {65287, "Kabel ist nicht angeschlossen !"},
        {65311, "Warte auf Datenempfang..."},
    };
    // size() counts characters here, not UTF-8 bytes, so a text with an umlaut is held to the same
    // 42 as a plain one.
    for (int id : kStatusTexts)
        EXPECT_EQ(ResStr(id).size(), 42) << id;
    // leftJustified adds the blanks on the right: "Übertragung unterbrochen" has 24 characters, so
    // 18 blanks must follow it.
    for (const auto& [id, text] : texts)
        EXPECT_EQ(ResStr(id), text.leftJustified(42, ' ')) << id;
}

TEST(ResStr, TextsKeepTheirExactForm) {
    // The line ends are \n\r, in that order, and 14 blanks follow the last line. Changing either
    // would also change the key of the translation.
    EXPECT_EQ(ResStr(65306),
              QString::fromUtf8("Syntax: QUORRIN [/C] [/S] [/K:*.ini]\n\r"
                                "        /C - Parameter einstellen aktiv\n\r"
                                "        /S - Programm als Symbol starten\n\r"
                                "        /K:*.ini - Parameter gemäß Konfigurationsdatei") +
                  QString(14, ' '));
    EXPECT_EQ(ResStr(65304), "Die Konfigurationsdatei:\n\r%s\n\rkann nicht geladen werden !");
    EXPECT_EQ(ResStr(65310), "Fehler:  ");
    EXPECT_EQ(ResStr(65324), "Zeile: ");
    EXPECT_EQ(ResStr(65301), "Konvertierung konfigurieren - ");
    EXPECT_EQ(ResStr(65299), "TK_90 -, Corvath - Dateien (*.due,*.dts)|*.due;*.dts");
    EXPECT_EQ(ResStr(65309), "V 1.19 28.November 2011");
    EXPECT_EQ(ResStr(65322), QString::fromUtf8("Quorrin läuft bereits"));
    for (int id : kAllTexts)
        EXPECT_FALSE(ResStr(id).isEmpty()) << id;
    // An id without a text gives an empty string, which a caller can test for.
    EXPECT_TRUE(ResStr(65282).isEmpty());
    EXPECT_TRUE(ResStr(65312).isEmpty());
}

TEST(ResStr, FormatTextPutsTheValueInLiterally) {
    EXPECT_EQ(FormatText(ResStr(65323), "ZEMREC.001"), "Dateiname ZEMREC.001 wird benutzt");
    // One call fills only the first place; the second %s stays in the result.
    EXPECT_EQ(FormatText("a %s b %s", "x"), "a x b %s");
    // The value is not scanned for places after it has been put in, so percent signs in a file
    // name come out unchanged.
    EXPECT_EQ(FormatText("[%s]", "%s %d %1 %n"), "[%s %d %1 %n]");
    EXPECT_EQ(FormatText("no place", "x"), "no place");
    EXPECT_EQ(FormatText("%s", ""), "");
}

// The French module, when it has been built: every text translated, the status texts still 42
// characters, every form text covered.
class FrenchModule : public testing::Test {
protected:
    // GTEST_SKIP and a failed ASSERT both return from here, and GoogleTest then leaves out the
    // test body. The tests can therefore use translator_ without checking it for null.
    void SetUp() override {
        const QString path = QUORRIN_BIN_DIR "/Quorrin32.FRA";
        if (!QFile::exists(path))
            GTEST_SKIP() << "the French module is not built";
        translator_ = platform::ReadLanguageModule(path.toStdString());
        ASSERT_NE(translator_, nullptr);
    }
    // Asks the module without installing it in the application, so ResStr goes on returning the
    // German text that serves as the key. QTranslator gives an empty string when it has no entry
    // for the context and text.
    QString Translate(const char* context, const QString& text) {
        return translator_->translate(context, text.toUtf8().constData());
    }
    std::unique_ptr<QTranslator> translator_;
};

TEST_F(FrenchModule, TranslatesEveryStringTableText) {
    for (int id : kAllTexts)
        EXPECT_FALSE(Translate("ResStr", ResStr(id)).isEmpty()) << id;
    for (int id : kStatusTexts)
        EXPECT_EQ(Translate("ResStr", ResStr(id)).size(), 42) << id;
    // The translations must keep the trailing blanks of the German texts, two here and one in the
    // next check.
    EXPECT_EQ(Translate("ResStr", ResStr(65310)).right(2), "  ");
    EXPECT_EQ(Translate("ResStr", ResStr(65324)).right(1), " ");
    // The Version label shows the first seven characters in either language.
    EXPECT_EQ(Translate("ResStr", ResStr(65309)).left(7), "V 1.19 ");
    // FormatText returns a text without %s unchanged, so a translation that lost the place would
    // drop the value without any error.
    EXPECT_TRUE(Translate("ResStr", ResStr(65304)).contains("%s"));
}

// The text of an element of a translation source, whose control characters are written as
// <byte value="xd"/>.
QString ElementText(QXmlStreamReader& xml) {
    // Expects the reader on the element's start tag and gathers the pieces up to its end tag. For
    // a byte element with the value "xd", mid(1) leaves "d", read as hexadecimal 13, which adds a
    // carriage return. The end tag of a byte element does not stop the loop, so text after it is
    // still gathered.
    QString text;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isCharacters())
            text += xml.text();
        else if (xml.isStartElement() && xml.name() == QLatin1String("byte"))
            text += QChar(xml.attributes().value("value").mid(1).toUInt(nullptr, 16));
        else if (xml.isEndElement() && xml.name() != QLatin1String("byte"))
            break;
    }
    return text;
}

// Every text that the sources and forms of the receiving program mark for translation, as the
// toolkit's own extractor finds them, needs its French form in the module. A text added without
// one fails here by name.
TEST_F(FrenchModule, EveryTextOfTheSourcesAndFormsHasItsFrenchForm) {
    const QString lupdate = QLibraryInfo::path(QLibraryInfo::BinariesPath) + "/lupdate";
    // A missing extractor fails the test, whereas a missing module skips it in SetUp.
    ASSERT_TRUE(QFile::exists(lupdate)) << "lupdate (Debian package qt6-l10n-tools) is needed";
    QTemporaryDir dir;
    const QString texts = dir.filePath("texts.ts");
    QProcess extract;
    // The directories passed to lupdate are relative, so they are resolved from this working
    // directory.
    extract.setWorkingDirectory(QStringLiteral(QUORRIN_TEST_DATA "/../.."));
    extract.start(lupdate, {"-silent", "-locations", "none", "-extensions", "cpp,h,ui", "receiver",
                            "conversion", "platform", "resources", "-ts", texts});
    // The limit is in milliseconds, two minutes. waitForFinished also returns false when the
    // program could not be started.
    ASSERT_TRUE(extract.waitForFinished(120000));
    ASSERT_EQ(extract.exitCode(), 0) << extract.readAllStandardError().toStdString();

    QFile file(texts);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    // A context's name comes once, ahead of its messages, so context is kept from one message to
    // the next while source and comment are cleared at each message.
    QString context, source, comment;
    QStringList seen, missing;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("message")) {
            source.clear();
            comment.clear();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("source")) {
            source = ElementText(xml);
        } else if (xml.isStartElement() && xml.name() == QLatin1String("comment")) {
            comment = xml.readElementText();
        } else if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
            const QString text = context + ": \"" + source + "\"";
            seen << text;
            const QByteArray key = source.toUtf8();
            const QByteArray disambiguation = comment.toUtf8();
            // The comment is part of the lookup, as it tells equal source texts apart; a message
            // without one is looked up with a null pointer.
            if (translator_
                    ->translate(context.toUtf8().constData(), key.constData(),
                                comment.isEmpty() ? nullptr : disambiguation.constData())
                    .isEmpty())
                missing << text;
        }
    }
    // A syntax error also makes atEnd() true, so without this check a file that broke off early
    // could pass with only part of its messages looked up.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // The extraction found the texts at all: the string table and a form.
    EXPECT_TRUE(seen.contains("ResStr: \"" + ResStr(65311) + "\""))
        << seen.join('\n').toStdString();
    EXPECT_TRUE(seen.contains("TRecForm: \"Verzeichnisse\"")) << seen.join('\n').toStdString();
    EXPECT_TRUE(missing.isEmpty()) << "texts without a French form in resources/Quorrin32_fr*.ts:\n"
                                   << missing.join('\n').toStdString();
}

// Gathers the window title and the texts of all widgets and actions below the form, at any depth.
// Status tips and tool tips are taken from every widget, the other texts by widget type, so a new
// kind of widget with a text needs its own branch here.
QStringList FormTexts(QWidget& form) {
    QStringList texts{form.windowTitle()};
    for (QWidget* widget : form.findChildren<QWidget*>()) {
        texts << widget->statusTip() << widget->toolTip();
        if (auto* label = qobject_cast<QLabel*>(widget))
            texts << label->text();
        if (auto* box = qobject_cast<QGroupBox*>(widget))
            texts << box->title();
        if (auto* button = qobject_cast<QPushButton*>(widget))
            texts << button->text();
        if (auto* menu = qobject_cast<QMenu*>(widget))
            texts << menu->title();
    }
    for (QAction* action : form.findChildren<QAction*>())
        texts << action->text() << action->statusTip();
    // Most widgets have no tips; their empty strings would otherwise count as missing
    // translations.
    texts.removeAll(QString());
    texts.removeDuplicates();
    return texts;
}

TEST_F(FrenchModule, TranslatesEveryFormText) {
    TRecForm recForm(StartupInfo{{}, "/nonexistent", "/nonexistent"});
    TInfoForm infoForm;
    // The context of a form's translations is its class name, so each form is paired with that
    // name.
    const std::pair<const char*, QWidget*> forms[] = {{"TRecForm", &recForm},
                                                      {"TInfoForm", &infoForm}};
    for (const auto& [context, form] : forms) {
        const QStringList texts = FormTexts(*form);
        // The window title alone would give one text, so more than one shows that the search
        // reached the widgets or actions.
        EXPECT_GT(texts.size(), 1);
        for (const QString& text : texts)
            EXPECT_FALSE(Translate(context, text).isEmpty())
                << context << ": " << text.toStdString();
    }
}

} // namespace
