// The conversion menu of the main window: the three mode items and "&manuell...".
#include "platform/Dialogs.h"
#include "platform/LanguageModule.h"
#include "receiver/RecForm.h"
#include "support/Files.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {

// Each test builds a real form over a fresh temporary directory and triggers its menu actions by
// object name, so a click takes the form's own signal path. The outcome is read back from three
// places: the check marks, the settings file on disk and the recorded dialogs.
class ConversionMenuTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        const std::string root = dir_.path().toStdString();
        form_ = std::make_unique<TRecForm>(StartupInfo{{}, root, root});
        form_->Context().dirs.SettingsPath = root + "/QUORRIN.INI";
        // Written after the form was built, so the check mark a test first sees doesn't come from
        // this file; later saves change this text, which makes a byte-exact comparison possible.
        testfiles::Put(root + "/QUORRIN.INI", "[Quorrin]\r\nConvert=1\r\n");
        platform::DialogHook::Install();
        // The records are static and outlive a test, so they are emptied before each one.
        platform::DialogHook::Clear();
    }
    void TearDown() override { platform::DialogHook::Uninstall(); }

    // findChild yields null for an unknown object name, and Checked and the triggers dereference
    // the result at once, so a renamed action crashes the test.
    QAction* Item(const char* name) const { return form_->findChild<QAction*>(name); }
    bool Checked(const char* name) const { return Item(name)->isChecked(); }
    std::string Settings() const {
        return testfiles::Get(dir_.path().toStdString() + "/QUORRIN.INI");
    }

    QTemporaryDir dir_;
    std::unique_ptr<TRecForm> form_;
};

TEST_F(ConversionMenuTest, ModeItemsCheckOneAndSaveIt) {
    ASSERT_TRUE(Checked("keine1"));
    // trigger() toggles a plain checkable action, so a second click on the checked mode could
    // clear it and leave no mode at all.
    Item("keine1")->trigger();
    EXPECT_TRUE(Checked("keine1")) << "the checked item stays checked";
    EXPECT_EQ(Settings(), "[Quorrin]\r\nConvert=1\r\n");

    Item("automatischbenutzerdefiniert1")->trigger();
    EXPECT_FALSE(Checked("keine1"));
    EXPECT_TRUE(Checked("automatischbenutzerdefiniert1"));
    EXPECT_EQ(Settings(), "[Quorrin]\r\nConvert=3\r\n");
    Item("automatischHarnveld1")->trigger();
    EXPECT_TRUE(Checked("automatischHarnveld1"));
    EXPECT_FALSE(Checked("automatischbenutzerdefiniert1"));
    EXPECT_EQ(Settings(), "[Quorrin]\r\nConvert=2\r\n");
    Item("automatischHarnveld1")->trigger();
    EXPECT_TRUE(Checked("automatischHarnveld1"));
    EXPECT_EQ(Settings(), "[Quorrin]\r\nConvert=2\r\n");
}

TEST_F(ConversionMenuTest, ManualConversionIsRefusedWithoutAMode) {
    // nullopt stands for a cancelled file dialog. Such a dialog leaves no record, as the last
    // expectation shows, so the single record here is the refusal.
    platform::DialogHook::QueueFile(std::nullopt);
    Item("manuell1")->trigger();
    const auto& records = platform::DialogHook::Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, platform::MsgKind::Error);
    EXPECT_TRUE(records[0].text.startsWith("Keine Konvertierung eingestellt!"));

    platform::DialogHook::Clear();
    Item("automatischHarnveld1")->trigger();
    platform::DialogHook::QueueFile(std::nullopt);
    Item("manuell1")->trigger();
    EXPECT_TRUE(platform::DialogHook::Records().empty()) << "a cancelled dialog does nothing";
}

// Needs no form: the text is looked up by context and source string, and a lookup without a match
// returns an empty string, which fails the comparison.
TEST(ConversionMenuFrench, TheManualConversionsFilterIsTranslated) {
    const QString path = QUORRIN_BIN_DIR "/Quorrin32.FRA";
    if (!QFile::exists(path))
        GTEST_SKIP() << "the French module is not built";
    const std::unique_ptr<QTranslator> french = platform::ReadLanguageModule(path.toStdString());
    ASSERT_NE(french, nullptr);
    EXPECT_EQ(french->translate("TRecForm", "DAT-Datei (*.dat)|*.dat"),
              "Fichier DAT (*.dat)|*.dat");
}

} // namespace
