/*
 * Loads receiver settings from files written for each test and checks everything the load touches.
 * The fixture puts a program and a start directory under a temporary root and connects a fake
 * window, a virtual pump and a fake port to one ReceiverContext. A test usually writes the
 * settings file, calls Load and then reads the results from the context, the window, the port, the
 * log file and the recorded message boxes. These objects live through the whole test, so a test
 * that loads again first closes the log and the port where the load before opened them, and
 * recorded boxes add up over its loads.
 */
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/EventPump.h"
#include "platform/LanguageModule.h"
#include "platform/SerialPort.h"
#include "receiver/common/ReceiverContext.h"
#include "receiver/common/ResStr.h"
#include "receiver/settings/SettingsLoad.h"
#include "support/FakeMainView.h"
#include "support/Files.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTranslator>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// The interface line when no key changes it; it is also expected for a method and a parity that
// leave the line as it is.
const char* const kDefaultIntface = "COM1:  38400 baud;  8 bits;  1 stopbits;  NO parity;  RS232";

// A program directory with an optional settings file, a start directory beside it, the fake
// window and a fake port; the message boxes are recorded.
class SettingsLoadTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        programDir_ = root_.filePath("prog").toStdString();
        // StartDir ends with a slash and ProgramDir does not, which is why the expected paths
        // append "quorrin.log" directly but "/quorrin.$$$" with a slash.
        startDir_ = root_.filePath("start").toStdString() + "/";
        fs::create_directories(programDir_);
        fs::create_directories(startDir_);
        ctx_.dirs.ProgramDir = programDir_;
        ctx_.dirs.StartDir = startDir_;
        // Only the path is set here; the file does not exist until a test writes it.
        ctx_.dirs.SettingsPath = programDir_ + "/QUORRIN.INI";
        // The context holds plain pointers to the fixture's fakes and does not own them.
        ctx_.view = &view_;
        ctx_.pump = &pump_;
        ctx_.port = &port_;
        platform::DialogHook::Install();
        // The records are shared by the whole process, so they are emptied before each test; the
        // box counts below rely on it.
        platform::DialogHook::Clear();
    }
    void TearDown() override {
        // The log file lies under root_ in most tests, so it is closed before the temporary
        // directory is removed.
        ctx_.log.Close();
        platform::DialogHook::Uninstall();
    }

    // Lines of section Quorrin (bytes as in the file, CP1252).
    void WriteSettings(const std::vector<std::string>& lines) {
        // Opening truncates the file, so each call replaces the settings of the one before. Binary
        // mode keeps the CP1252 bytes and the \r\n as given.
        std::ofstream out(ctx_.dirs.SettingsPath, std::ios::binary);
        out << "[Quorrin]\r\n";
        for (const std::string& line : lines)
            out << line << "\r\n";
    }
    // The time is hours times 100 plus minutes. The default of noon lies before the default end
    // time of 2200, so that value stays as it is unless a test passes a later time.
    void Load(int timeOfDay = 1200) { LoadSettings(ctx_, timeOfDay); }

    // The texts of the boxes in the order they were shown, from all loads since SetUp.
    static std::vector<QString> Boxes() {
        std::vector<QString> texts;
        for (const platform::DialogRecord& record : platform::DialogHook::Records())
            texts.push_back(record.text);
        return texts;
    }

    QTemporaryDir root_;
    std::string programDir_;
    std::string startDir_;
    FakeMainView view_;
    // Declared before port_, whose constructor takes it, and before ctx_, which points to it:
    // members are built in the order of declaration and destroyed in reverse.
    platform::VirtualPump pump_;
    platform::FakeSerialPort port_{pump_};
    ReceiverContext ctx_;
};

// With no file at all, each value comes from the load's own defaults. The window and the port are
// checked too, as the load passes the values on to them.
TEST_F(SettingsLoadTest, NoSettingsFileGivesEveryDefault) {
    Load();
    const ReceiverSettings& s = ctx_.settings;
    EXPECT_EQ(s.TestPause, 0);
    EXPECT_EQ(s.Umlauts, umNone);
    EXPECT_EQ(s.RecordLength, 128);
    EXPECT_FALSE(s.UniformLength);
    EXPECT_EQ(s.LogPath, startDir_ + "quorrin.log");
    EXPECT_EQ(s.TempFilePath, programDir_ + "/quorrin.$$$");
    // No "Daten" directory: the program directory, without a message.
    EXPECT_EQ(s.ReceivePath, programDir_);
    EXPECT_EQ(s.ComAddress, "COM1");
    EXPECT_FALSE(s.BridgeMode);
    EXPECT_EQ(s.Method, lmCable);
    EXPECT_EQ(s.ReceiveMode, rmManual);
    EXPECT_EQ(s.Handshake, hmNone);
    EXPECT_EQ(s.ModemInit, "ATX3S0=2");
    EXPECT_EQ(s.ModemHook, "ATH");
    EXPECT_FALSE(s.DeviceSubdirs);
    EXPECT_EQ(s.EndTime, 2200);
    EXPECT_EQ(s.FileNaming, fnQalname);
    EXPECT_TRUE(Boxes().empty());

    EXPECT_EQ(view_.intface, kDefaultIntface);
    EXPECT_EQ(view_.handshake, "Handshake:  NO;  Protocol: BSC");
    EXPECT_EQ(view_.state, ResStr(65311));
    // The counter is blanked with 20 spaces rather than emptied.
    EXPECT_EQ(view_.counter, QString(20, ' '));
    EXPECT_EQ(view_.rpLabel, QString::fromStdString(programDir_ + "/"));
    EXPECT_EQ(view_.rpHint, QString::fromStdString(programDir_));
    // The first seven characters of text 65309, with the blank after the number.
    EXPECT_EQ(view_.version, "V 1.19 ");
    EXPECT_EQ(view_.caption, "Quorrin32 [QUORRIN.INI]");
    EXPECT_TRUE(view_.MenuChecked(MenuItem::keine1));
    // The item is enabled only after a load that failed in some part, as the port and directory
    // tests below show.
    EXPECT_FALSE(view_.MenuEnabled(MenuItem::Optionen));

    // The port opened with the settings, DTR and RTS on.
    EXPECT_TRUE(port_.IsOpen());
    EXPECT_EQ(port_.DeviceName(), "COM1");
    EXPECT_EQ(port_.Baudrate(), 38400);
    EXPECT_EQ(port_.Databits(), 8);
    EXPECT_EQ(port_.Stopbits(), 1);
    EXPECT_EQ(port_.Parity(), platform::SerialParity::None);
    EXPECT_TRUE(port_.dtr() && port_.rts());
    EXPECT_FALSE(ctx_.state.PortFailed);

    // The log opened in the start directory with its start line; nothing else was created.
    EXPECT_EQ(testfiles::Get(s.LogPath).substr(0, 2), "R ");
    // Loading reads the settings but does not write the defaults back.
    EXPECT_FALSE(fs::exists(ctx_.dirs.SettingsPath));
}

TEST_F(SettingsLoadTest, ExistingDataDirectoryIsTheDefaultReceivePath) {
    // The directory has to exist before the load; the test above shows the program directory being
    // taken when it does not.
    fs::create_directories(programDir_ + "/Daten");
    Load();
    EXPECT_EQ(ctx_.settings.ReceivePath, programDir_ + "/Daten");
}

// One key, the interface language, and what it must give.
struct KeyCase {
    // The line holds CP1252 bytes, as in the settings file. Some bytes are written in octal: in
    // "C\342ble" a hexadecimal escape would take the following b as another digit.
    std::string line;
    // Decides which words a key accepts: "Kabel" means cable under "DE" but is an unknown word
    // under "FRA".
    std::string uiLanguage;
    std::function<void(const ReceiverSettings&)> check;
    // Becomes the ending of the test's name, so it must be unique in the list and use only
    // letters, digits and underscores.
    std::string name;
};

// Names the case in test listings (the default prints the object's bytes).
void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << testing::PrintToString(c.line);
}

// Adds the parameter to the fixture, so each case gets its own directories, fakes and context.
class SettingsKeys : public SettingsLoadTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(SettingsKeys, ReadsTheKeyIntoItsField) {
    WriteSettings({GetParam().line});
    // Set before the load, which compares the words of the file with those of this language.
    ctx_.dirs.UiLanguage = GetParam().uiLanguage;
    Load();
    GetParam().check(ctx_.settings);
}

// Turns an expression on s into a function for KeyCase::check. The expression's own text is
// printed on failure, since the line inside the macro would not tell the cases apart.
#define CHECK(expr) [](const ReceiverSettings& s) { EXPECT_TRUE(expr) << #expr; }

// Numbers may be hexadecimal with 0x or $: "0x20" gives 32 and "$40" gives 64. Words are compared
// with their case. An unknown word need not give the same value as a missing key: without Methode
// the method is cable, with an unknown word infrared; without Filename the naming is fnQalname,
// with "qalname" fnNummer.
INSTANTIATE_TEST_SUITE_P(
    Keys, SettingsKeys,
    testing::Values(
        KeyCase{"TestPause=0x20", "DE", CHECK(s.TestPause == 32), "TestPauseHex"},
        KeyCase{"ANSI=1", "DE", CHECK(s.Umlauts == umOemToAnsi), "AnsiOne"},
        KeyCase{"ANSI=2", "DE", CHECK(s.Umlauts == umAnsiToOem), "AnsiTwo"},
        KeyCase{"ANSI=7", "DE", CHECK(s.Umlauts == umNone), "AnsiOther"},
        KeyCase{"Satzl\xE4nge=$40", "DE", CHECK(s.RecordLength == 64), "RecordLength"},
        KeyCase{"Einheitlich=1", "DE", CHECK(s.UniformLength), "Uniform"},
        KeyCase{"Einheitlich=2", "DE", CHECK(!s.UniformLength), "UniformOther"},
        KeyCase{"Comaddress=COM3", "DE", CHECK(s.ComAddress == "COM3" && !s.BridgeMode), "Com3"},
        KeyCase{"Parity=SPACE", "DE", CHECK(s.Parity == pmSpace), "ParitySpace"},
        KeyCase{"Parity=EVEN", "DE", CHECK(s.Parity == pmEven), "ParityEven"},
        KeyCase{"Parity=ODD", "DE", CHECK(s.Parity == pmOdd), "ParityOdd"},
        KeyCase{"Parity=odd", "DE", CHECK(s.Parity == pmNone), "ParityLowerCase"},
        KeyCase{"Methode=Kabel", "DE", CHECK(s.Method == lmCable), "CableGerman"},
        KeyCase{"Methode=Kabel", "FRA", CHECK(s.Method == lmInfrared), "CableGermanInFrench"},
        KeyCase{"Methode=C\342ble", "FRA", CHECK(s.Method == lmCable), "CableFrench"},
        KeyCase{"Methode=Modem", "FRA", CHECK(s.Method == lmModem), "Modem"},
        KeyCase{"Methode=Infrarot", "DE", CHECK(s.Method == lmInfrared), "Infrared"},
        KeyCase{"Handshake=Xon/Xoff", "DE", CHECK(s.Handshake == hmXonXoff), "XonXoff"},
        KeyCase{"Handshake=Hardware", "DE", CHECK(s.Handshake == hmHardware), "Hardware"},
        KeyCase{"Handshake=hardware", "DE", CHECK(s.Handshake == hmNone), "HandshakeOther"},
        KeyCase{"Receivemode=automatisch nach Empfang", "DE",
                CHECK(s.ReceiveMode == rmAfterReception), "AfterReception"},
        KeyCase{"Receivemode=automatisch um:", "DE", CHECK(s.ReceiveMode == rmAtTime), "AtTime"},
        KeyCase{"Receivemode=automatique apr\350s r\351ception", "FRA",
                CHECK(s.ReceiveMode == rmAfterReception), "AfterReceptionFrench"},
        KeyCase{"Receivemode=automatique \xE0:", "FRA", CHECK(s.ReceiveMode == rmAtTime),
                "AtTimeFrench"},
        KeyCase{"Receivemode=automatisch um:", "FRA", CHECK(s.ReceiveMode == rmManual),
                "AtTimeGermanInFrench"},
        KeyCase{"Init=AT&F", "DE", CHECK(s.ModemInit == "AT&F" && s.ModemHook == "ATH"),
                "ModemInit"},
        KeyCase{"Directories=1", "DE", CHECK(s.DeviceSubdirs), "Subdirs"},
        KeyCase{"Filename=ZEMREC", "DE", CHECK(s.FileNaming == fnZemrec), "Zemrec"},
        KeyCase{"Filename=NUMMER", "DE", CHECK(s.FileNaming == fnNummer), "Nummer"},
        KeyCase{"Filename=qalname", "DE", CHECK(s.FileNaming == fnNummer), "NamingOther"}),
    [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

#undef CHECK

// What the interface line shows and what the port keeps.
struct IntfaceCase {
    std::vector<std::string> lines;
    // The expected line of the window, which repeats the numbers of the file even where the port
    // does not take them.
    std::string intface;
    // This and the next two fields are what the port has after the load, which can differ from the
    // line shown.
    int baud;
    int dataBits;
    int stopBits;
};

class IntfaceLine : public SettingsLoadTest, public testing::WithParamInterface<IntfaceCase> {};

// The line and the port are checked apart because a number outside the port's list reaches only
// the line. With Baudrate=14400 the window shows 14400 baud while the port stays at its initial
// 1200.
TEST_P(IntfaceLine, ShowsTheNumbersAsReadAndThePortKeepsValuesOutsideTheLists) {
    WriteSettings(GetParam().lines);
    Load();
    EXPECT_EQ(view_.intface.toStdString(), GetParam().intface);
    // The fake port starts at 1200 baud, 8 data bits, 1 stop bit.
    EXPECT_EQ(port_.Baudrate(), GetParam().baud);
    EXPECT_EQ(port_.Databits(), GetParam().dataBits);
    EXPECT_EQ(port_.Stopbits(), GetParam().stopBits);
}

// In the third case 9 data bits and 3 stop bits are shown but the port keeps 8 and 1, while its
// baud rate still gets the default of 38400. The last case shows that a modem is displayed as
// RS232 and that "odd" in lower case means no parity.
INSTANTIATE_TEST_SUITE_P(
    Lines, IntfaceLine,
    testing::Values(IntfaceCase{{"Baudrate=14400"},
                                "COM1:  14400 baud;  8 bits;  1 stopbits;  NO parity;  RS232",
                                1200,
                                8,
                                1},
                    IntfaceCase{{"Baudrate=115200", "Bytesize=7", "Stopbits=2", "Parity=EVEN"},
                                "COM1:  115200 baud;  7 bits;  2 stopbits;  EVEN parity;  RS232",
                                115200,
                                7,
                                2},
                    IntfaceCase{{"Bytesize=9", "Stopbits=3", "Comaddress=COM2", "Methode=Infrarot"},
                                "COM2:  38400 baud;  9 bits;  3 stopbits;  NO parity;  IR",
                                38400,
                                8,
                                1},
                    IntfaceCase{{"Methode=Modem", "Parity=odd"}, kDefaultIntface, 38400, 8, 1}));

struct EndTimeCase {
    // Both times are hours times 100 plus minutes; an end time of tomorrow has 10000 added.
    int automaticTime;
    int timeOfDay;
    int endTime;
};

class EndTime : public SettingsLoadTest, public testing::WithParamInterface<EndTimeCase> {};

// The time counts as reached from its own minute on. At 2159 an end time of 2200 stays 2200; at
// 2200 it becomes 2200 + 10000 = 12200.
TEST_P(EndTime, LiesTomorrowWhenItHasBeenReachedToday) {
    WriteSettings({"Automatictime=" + std::to_string(GetParam().automaticTime)});
    Load(GetParam().timeOfDay);
    EXPECT_EQ(ctx_.settings.EndTime, GetParam().endTime);
}

// The edges of the day: 2400 is not reached at 2359 and stays, while 0 is already reached at
// midnight and becomes 10000.
INSTANTIATE_TEST_SUITE_P(Clock, EndTime,
                         testing::Values(EndTimeCase{2200, 1000, 2200},
                                         EndTimeCase{2200, 2159, 2200},
                                         EndTimeCase{2200, 2200, 12200},
                                         EndTimeCase{2200, 2300, 12200},
                                         EndTimeCase{2400, 2359, 2400}, EndTimeCase{0, 0, 10000}));

TEST_F(SettingsLoadTest, ConvertSetsTheCheckMarkOfOneConversionItemAtMost) {
    // An empty optional means that no item is checked. The values "0" and "4" come after "3" on
    // purpose of the check: the window is the same throughout, so the mark set for "3" must be
    // taken away again.
    const std::vector<std::pair<std::string, std::optional<MenuItem>>> cases = {
        {"1", MenuItem::keine1},
        {"2", MenuItem::automatischHarnveld1},
        {"3", MenuItem::automatischbenutzerdefiniert1},
        {"0", std::nullopt},
        {"4", std::nullopt}};
    const MenuItem items[] = {MenuItem::keine1, MenuItem::automatischHarnveld1,
                              MenuItem::automatischbenutzerdefiniert1};
    for (const auto& [value, checked] : cases) {
        WriteSettings({"Convert=" + value});
        ctx_.log.Close();
        port_.Close();
        Load();
        // Comparing an empty optional with an item gives false, so for "0" and "4" all three items
        // must be unchecked.
        for (MenuItem item : items)
            EXPECT_EQ(view_.MenuChecked(item), checked == item) << "Convert=" << value;
    }
}

// A uniform length that leaves no character of a line is not applied; the log says so once per
// load, naming the value.
TEST_F(SettingsLoadTest, UniformLengthThatLeavesNothingOfALineIsNotApplied) {
    // The bounds are tried from both sides: a length of 2 is refused, 3 is applied. A length of 0
    // without the uniform setting gives no message. The literals are split after \xDF and \xFC
    // because the next letter, e or b, would be read as a hexadecimal digit.
    const struct {
        std::vector<std::string> lines;
        bool uniform;
        std::string logLine; // after the start line
    } cases[] = {
        {{"Satzl\xE4nge=2", "Einheitlich=1"},
         false,
         "  Fehler:  Satzl\xE4nge=2 lie\xDF"
         "e von keiner Zeile ein Zeichen \xFC"
         "brig: Einheitlich=1 wird nicht angewandt, die Zeilen bleiben wie empfangen.\r\n"},
        {{"Satzl\xE4nge=-7", "Einheitlich=1"},
         false,
         "  Fehler:  Satzl\xE4nge=-7 lie\xDF"
         "e von keiner Zeile ein Zeichen \xFC"
         "brig: Einheitlich=1 wird nicht angewandt, die Zeilen bleiben wie empfangen.\r\n"},
        {{"Satzl\xE4nge=3", "Einheitlich=1"}, true, ""},
        {{"Satzl\xE4nge=0", "Einheitlich=0"}, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.front());
        WriteSettings(c.lines);
        ctx_.log.Close();
        port_.Close();
        // Starts each case with a new log, so that lines of the case before cannot be taken for
        // its own.
        fs::remove(startDir_ + "quorrin.log");
        Load();
        EXPECT_EQ(ctx_.settings.UniformLength, c.uniform);
        const std::string log = testfiles::Get(startDir_ + "quorrin.log");
        ASSERT_EQ(log.substr(0, 2), "R ");
        // Skips the start line, which varies, and compares all that follows; an empty expectation
        // means that nothing more was logged.
        EXPECT_EQ(log.substr(log.find('\n') + 1), c.logLine);
        EXPECT_TRUE(Boxes().empty());
    }
}

TEST_F(SettingsLoadTest, UniformLengthLineInFrench) {
    const std::unique_ptr<QTranslator> french =
        platform::ReadLanguageModule(QUORRIN_BIN_DIR "/Quorrin32.FRA");
    ASSERT_NE(french, nullptr) << "build the target french_module";
    // Installed before the load, because the text is translated when the line is written to the
    // log.
    QCoreApplication::installTranslator(french.get());
    WriteSettings({"Satzl\xE4nge=1", "Einheitlich=1"});
    Load();
    // Read while the translator is still installed, so that it is the French prefix.
    const QString error = ResStr(65310);
    // Removed before the checks so that later tests get German texts again.
    QCoreApplication::removeTranslator(french.get());
    const std::string log = testfiles::Get(startDir_ + "quorrin.log");
    // The log holds CP1252, so the expected French text is converted from Unicode before it is
    // compared.
    EXPECT_EQ(
        log.substr(log.find('\n') + 1),
        "  " +
            platform::QStringToAnsi(
                error + QString::fromUtf8("Satzlänge=1 ne laisserait aucun caractère "
                                          "d'aucune ligne : Einheitlich=1 n'est pas "
                                          "appliqué, les lignes restent telles que reçues.")) +
            "\r\n");
}

// The word is recognised in any case, unlike the words of the other keys. A bridge has no
// handshake, so that line is emptied.
TEST_F(SettingsLoadTest, BridgeModeStartsNoPortAndShowsTheBridgeLines) {
    for (const char* word : {"ActiveSync", "ACTIVESYNC", "activesync"}) {
        WriteSettings({std::string("Comaddress=") + word});
        // This and the next two values are set wrong before each load, so the checks show that the
        // load sets them itself instead of finding them right from the round before.
        ctx_.state.DtsLayout = false;
        ctx_.state.BridgeStatus = 3;
        view_.handshake = "old";
        ctx_.log.Close();
        Load();
        EXPECT_TRUE(ctx_.settings.BridgeMode) << word;
        EXPECT_EQ(view_.intface, "Microsoft ActiveSync");
        EXPECT_TRUE(view_.handshake.isEmpty());
        EXPECT_TRUE(ctx_.state.DtsLayout);
        EXPECT_FALSE(ctx_.state.PortFailed);
        EXPECT_EQ(ctx_.state.BridgeStatus, 0);
        EXPECT_EQ(view_.state, ResStr(65311));
        EXPECT_EQ(view_.caption, "Quorrin32 [QUORRIN.INI]");
    }
    // Counts over all three loads, so the port was not even opened and closed again.
    EXPECT_EQ(port_.opens(), 0);
}

TEST_F(SettingsLoadTest, PortThatCannotBeOpenedIsReportedInTheStatusLineNotInABox) {
    // The failure is kept in the state and shown in the status line with the same text; the rest
    // of the window is still filled in.
    port_.FailNextOpen();
    Load();
    EXPECT_TRUE(ctx_.state.PortFailed);
    EXPECT_EQ(ctx_.state.PortErrorText, ResStr(65296));
    EXPECT_EQ(view_.state, ResStr(65296));
    EXPECT_TRUE(view_.MenuEnabled(MenuItem::Optionen));
    EXPECT_EQ(view_.handshake, "Handshake:  NO;  Protocol: BSC");
    EXPECT_TRUE(Boxes().empty());

    // The next load tries again.
    port_.FailNextOpen(false);
    // Only the log needs closing, since the port was not opened by the first load.
    ctx_.log.Close();
    Load();
    EXPECT_FALSE(ctx_.state.PortFailed);
    EXPECT_EQ(view_.state, ResStr(65311));
}

// The three failures give four boxes, because a bad receive directory shows its path first and
// then the message. The order is temp file, receive directory, log, whatever the order of the
// lines in the file.
TEST_F(SettingsLoadTest, EveryDirectoryFailureIsShownInOrderAndTheLoadGoesOn) {
    const std::string missing = root_.filePath("gone").toStdString();
    WriteSettings({"Tempfilepath=" + missing, "Receivepath=" + missing + "/in",
                   "Receivelog=" + missing + "/quorrin.log"});
    Load();
    const std::vector<QString> expected = {ResStr(65327), QString::fromStdString(missing + "/in"),
                                           ResStr(65325), ResStr(65326)};
    EXPECT_EQ(Boxes(), expected);
    for (const platform::DialogRecord& record : platform::DialogHook::Records())
        EXPECT_EQ(record.kind, platform::MsgKind::Error);
    const ReceiverSettings& s = ctx_.settings;
    // The temp file and the receive directory fall back to the program directory, while the log
    // has no fallback and is left off with an empty path.
    EXPECT_EQ(s.TempFilePath, programDir_ + "/quorrin.$$$");
    EXPECT_EQ(s.ReceivePath, programDir_);
    EXPECT_TRUE(s.LogPath.empty());
    EXPECT_TRUE(view_.rlLabel.isEmpty() && view_.rlHint.isEmpty());
    EXPECT_TRUE(view_.MenuEnabled(MenuItem::Optionen));
    EXPECT_EQ(view_.caption, "Quorrin32 [QUORRIN.INI]");
    // The bad directories do not keep the port from being opened.
    EXPECT_TRUE(port_.IsOpen());

    // Every load repeats the messages while the settings stay wrong.
    port_.Close();
    Load();
    // Four boxes from each of the two loads, as the records are not cleared in between.
    EXPECT_EQ(Boxes().size(), 8u);
}

// An empty value counts as a wrong directory here and is reported, whereas the empty Receivelog
// and Receivepath below are accepted without a box.
TEST_F(SettingsLoadTest, EmptyTempfilepathFallsBackToTheProgramDirectory) {
    WriteSettings({"Tempfilepath="});
    Load();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], ResStr(65327));
    EXPECT_EQ(ctx_.settings.TempFilePath, programDir_ + "/quorrin.$$$");
}

TEST_F(SettingsLoadTest, EmptyReceivelogMeansNoLogWithoutAMessage) {
    WriteSettings({"Receivelog="});
    Load();
    EXPECT_TRUE(ctx_.settings.LogPath.empty());
    EXPECT_FALSE(ctx_.log.IsOpen());
    EXPECT_TRUE(view_.rlLabel.isEmpty());
    EXPECT_TRUE(Boxes().empty());
    // An empty value is not the same as a missing key, which would have opened quorrin.log here.
    EXPECT_TRUE(fs::is_empty(startDir_));
}

TEST_F(SettingsLoadTest, ReceivelogPlaceholderIsExpandedOnlyInUpperCase) {
    const std::string temp = root_.filePath("tmp").toStdString();
    fs::create_directories(temp);
    // The last argument lets the value replace a TEMP that the environment already has.
    setenv("TEMP", temp.c_str(), 1);
    WriteSettings({"Receivelog=%TEMP%/rec.log"});
    Load();
    EXPECT_EQ(ctx_.settings.LogPath, temp + "/rec.log");
    EXPECT_TRUE(fs::exists(temp + "/rec.log"));

    // In lower case it is a relative directory name, which does not exist.
    WriteSettings({"Receivelog=%temp%/rec.log"});
    ctx_.log.Close();
    port_.Close();
    Load();
    EXPECT_TRUE(ctx_.settings.LogPath.empty());
    // Counts both loads, so the first one, with the expanded name, showed no box.
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], ResStr(65326));
}

TEST_F(SettingsLoadTest, RelativeLogIsTakenInTheStartDirectoryWhateverTheCurrentOneIs) {
    const std::string elsewhere = root_.filePath("elsewhere").toStdString();
    fs::create_directories(elsewhere);
    const fs::path before = fs::current_path();
    // The current directory belongs to the whole process. It is moved away for the load and put
    // back before the checks, so that a failure cannot leave it changed.
    fs::current_path(elsewhere);
    // The directory logs does not exist, so the path must be shortened by its text alone: logs/..
    // drops out and rec.log in the start directory remains.
    WriteSettings({"Receivelog=logs/../rec.log"});
    Load();
    fs::current_path(before);
    const std::string log = startDir_ + "rec.log";
    EXPECT_EQ(ctx_.settings.LogPath, log);
    // The length of the temporary root varies by system, so both forms are allowed for: up to 45
    // characters the path is shown whole, beyond that "..." and its last 45 characters.
    EXPECT_EQ(view_.rlLabel.toStdString(),
              log.size() <= 45 ? log : "..." + log.substr(log.size() - 45));
    EXPECT_EQ(view_.rlHint.toStdString(), log);
}

TEST_F(SettingsLoadTest, ReceivePathLosesOneTrailingSlashAndLongPathsAreShortenedInTheLabel) {
    // A short root of its own leaves room to fill the names up to exact lengths. "/tmp/q-XXXXXX/r"
    // has 15 characters, so 30 letters are added for 45 and 31 for 46.
    QTemporaryDir shortRoot("/tmp/q-XXXXXX");
    ASSERT_TRUE(shortRoot.isValid());
    const std::string base = shortRoot.filePath("r").toStdString();
    // Directories of exactly 45 and 46 characters.
    const std::string dir45 = base + std::string(45 - base.size(), 'a');
    const std::string dir46 = base + std::string(46 - base.size(), 'b');
    ASSERT_LT(base.size(), 40u);
    fs::create_directories(dir45);
    fs::create_directories(dir46);

    WriteSettings({"Receivepath=" + dir45 + "/"});
    Load();
    EXPECT_EQ(ctx_.settings.ReceivePath, dir45);
    // The limit applies to the path without its slash: 45 characters are shown whole and the slash
    // is added after them. The hint has no slash.
    EXPECT_EQ(view_.rpLabel.toStdString(), dir45 + "/");
    EXPECT_EQ(view_.rpHint.toStdString(), dir45);

    WriteSettings({"Receivepath=" + dir46});
    ctx_.log.Close();
    port_.Close();
    Load();
    // At 46 characters one too many is cut from the front, here the leading slash, which leaves
    // "...", the last 45 characters and the added slash.
    EXPECT_EQ(view_.rpLabel.toStdString(), "..." + dir46.substr(1) + "/");
    EXPECT_EQ(view_.rpHint.toStdString(), dir46);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(SettingsLoadTest, EmptyReceivepathIsTheDefault) {
    fs::create_directories(programDir_ + "/Daten");
    WriteSettings({"Receivepath="});
    Load();
    EXPECT_EQ(ctx_.settings.ReceivePath, programDir_ + "/Daten");
    EXPECT_TRUE(Boxes().empty());
}

// A site beyond ASCII: the settings file holds CP1252 bytes ("Au\xDF"), the disk names the files
// in UTF-8, and the window shows the characters.
TEST_F(SettingsLoadTest, PathsBeyondAsciiNameTheirUtf8FilesAndShowTheirCharacters) {
    const std::string root = root_.path().toStdString();
    // The same directory in two encodings: site has the CP1252 bytes used in the settings and the
    // context, onDisk the UTF-8 name used by the file system. Only onDisk is passed to the test's
    // own file calls.
    const std::string site = root + "/Au\xDF"
                                    "endienst";
    const std::string onDisk = root + "/Au\u00dfendienst";
    fs::create_directories(onDisk + "/Donn\u00e9es");
    ctx_.dirs.SettingsPath = site + "/Gr\xF6\xDF"
                                    "e.ini";
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the load reads it.
    std::ofstream(onDisk + "/Gr\u00f6\u00dfe.ini", std::ios::binary)
        << "[Quorrin]\r\nReceivepath=" << site << "/Donn\xE9"
        << "es\r\nReceivelog=" << site << "/Gr\xF6\xDF"
        << "e.log\r\nTempfilepath=" << site << "\r\n";
    Load();
    EXPECT_TRUE(Boxes().empty());
    const ReceiverSettings& s = ctx_.settings;
    // The settings keep the CP1252 bytes; they are converted only where a file is opened or a text
    // is shown.
    EXPECT_EQ(s.ReceivePath, site + "/Donn\xE9"
                                    "es");
    EXPECT_EQ(s.TempFilePath, site + "/quorrin.$$$");
    EXPECT_EQ(s.LogPath, site + "/Gr\xF6\xDF"
                                "e.log");
    EXPECT_EQ(testfiles::Get(onDisk + "/Gr\u00f6\u00dfe.log").substr(0, 2), "R ");
    EXPECT_EQ(view_.rpHint, QString::fromStdString(onDisk + "/Donn\u00e9es"));
    EXPECT_EQ(view_.rlHint, QString::fromStdString(onDisk + "/Gr\u00f6\u00dfe.log"));
    EXPECT_EQ(view_.caption, QString::fromUtf8("Quorrin32 [Gr\u00f6\u00dfe.ini]"));

    // A directory named by the raw CP1252 bytes is not the one the settings mean.
    fs::create_directories(onDisk + "/Gr\xF6\xDF"
                                    "e");
    std::ofstream(onDisk + "/Gr\u00f6\u00dfe.ini", std::ios::binary)
        << "[Quorrin]\r\nReceivepath=" << site << "/Gr\xF6\xDF"
        << "e\r\n";
    ctx_.log.Close();
    port_.Close();
    Load();
    // The first box shows the path in readable characters, not in the bytes of the file.
    EXPECT_EQ(Boxes(), (std::vector<QString>{QString::fromStdString(onDisk + "/Gr\u00f6\u00dfe"),
                                             ResStr(65325)}));
    // s refers to the context's settings, so it shows the result of the second load.
    EXPECT_EQ(s.ReceivePath, programDir_);
}

TEST_F(SettingsLoadTest, CaptionNamesTheSettingsFile) {
    // Only the file's name goes into the caption, without its directory, and it is shown although
    // no such file exists.
    ctx_.dirs.SettingsPath = programDir_ + "/north.ini";
    Load();
    EXPECT_EQ(view_.caption, "Quorrin32 [north.ini]");
}

} // namespace
