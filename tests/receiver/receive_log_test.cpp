/*
 * Runs a ReceiveLog against real files in a temporary directory, with message boxes recorded by a
 * hook instead of shown. A test opens the log on a path, writes lines through it, then reads the
 * file's bytes back or looks at the recorded boxes. Two states matter throughout: an open log,
 * whose lines reach the file, and a log that is off, whose write calls pass silently. The last
 * test needs no log and checks the form of the time text by itself.
 */
#include "platform/Dialogs.h"
#include "receiver/common/ReceiveLog.h"
#include "receiver/common/ResStr.h"
#include "support/Files.h"

#include <QDate>
#include <QLocale>
#include <QTemporaryDir>
#include <cctype>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

class ReceiveLogTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The hook has to be in place before a test opens a log, because a failing open shows a
        // box. Clearing drops records left by an earlier test.
        platform::DialogHook::Install();
        platform::DialogHook::Clear();
        path_ = dir_.filePath("quorrin.log").toStdString();
    }
    void TearDown() override { platform::DialogHook::Uninstall(); }

    static std::vector<QString> Boxes() {
        std::vector<QString> texts;
        for (const platform::DialogRecord& record : platform::DialogHook::Records())
            texts.push_back(record.text);
        return texts;
    }

    QTemporaryDir dir_;
    std::string path_;
};

TEST_F(ReceiveLogTest, WritesItsFourLineKindsWithCrLfAndKeepsEarlierLines) {
    { std::ofstream(path_, std::ios::binary) << "old line\r\n"; }
    ReceiveLog log;
    ASSERT_TRUE(log.Open(path_));
    EXPECT_TRUE(log.IsOpen());
    EXPECT_EQ(log.Path(), path_);
    log.WriteErrorLine(ResStr(65286));
    log.WriteHeaderLine(0, std::string("A\x02xy", 4));
    log.WriteHeaderLine(12, "text");
    log.WriteEndLine();
    log.Close();

    const std::string stamp = LogDateTime();
    std::istringstream lines(testfiles::Get(path_));
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);) {
        // Splitting at LF leaves the CR at the end of the line, so a line ended by a bare LF would
        // be noticed here.
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.back(), '\r');
        line.pop_back();
        got.push_back(line);
    }
    // One earlier line, the start line that Open writes by itself, and the four lines written
    // above.
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0], "old line");
    EXPECT_EQ(got[1].substr(0, 2), "R ");
    // The text has 14 characters and is filled up to 42, hence the 28 blanks. The umlaut is one
    // byte in the file, not two as in UTF-8.
    EXPECT_EQ(got[2], "  Fehler:  Z\xE4hlerfehler !" + std::string(28, ' '));
    // The number is right-aligned in six columns, then come a blank, the text with its control
    // byte unchanged, and " TRUE": 6 + 1 + 4 + 5 = 16 bytes.
    EXPECT_EQ(got[3], std::string("     0 A\x02xy TRUE", 16));
    EXPECT_EQ(got[4], "    12 text TRUE");
    EXPECT_EQ(got[5].substr(0, 2), "F ");
    // Short date and long time of the user's locale, joined by one blank.
    const std::string today =
        QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat).toStdString();
    // Just the date part is compared, since the stamp is taken after the lines and its seconds may
    // differ from theirs.
    EXPECT_EQ(stamp.substr(0, today.size() + 1), today + " ");
    EXPECT_EQ(got[1].substr(2, today.size() + 1), today + " ");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ReceiveLogTest, EachLineIsOnDiskWhenWritten) {
    ReceiveLog log;
    ASSERT_TRUE(log.Open(path_));
    log.WriteErrorLine(ResStr(65284));
    // The log is still open, so the text is found only if the write has already reached the file.
    // The octal escape ends after three digits; a hex escape would take in the "b" that follows.
    EXPECT_NE(testfiles::Get(path_).find("Fehler:  \334bertragung unterbrochen"),
              std::string::npos);
}

TEST_F(ReceiveLogTest, EmptyPathMeansNoLog) {
    ReceiveLog log;
    // An empty path counts as success although the log stays off, so a caller can't tell from the
    // result alone whether lines are kept.
    EXPECT_TRUE(log.Open(""));
    EXPECT_FALSE(log.IsOpen());
    log.WriteErrorLine(ResStr(65287));
    log.WriteEndLine();
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ReceiveLogTest, FailedOpenShowsTheMessageOnceAndTurnsTheLogOff) {
    ReceiveLog log;
    const std::string missing = dir_.filePath("no/such/dir/quorrin.log").toStdString();
    EXPECT_FALSE(log.Open(missing));
    EXPECT_FALSE(log.IsOpen());
    EXPECT_TRUE(log.Path().empty());
    log.WriteErrorLine(ResStr(65287));
    log.WriteEndLine();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], ResStr(65326));
    EXPECT_EQ(platform::DialogHook::Records()[0].kind, platform::MsgKind::Error);

    // The next open is judged by its own outcome alone.
    EXPECT_TRUE(log.Open(path_));
    EXPECT_TRUE(log.IsOpen());
    EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(ReceiveLogTest, FailedWriteShowsTheMessageOnceAndTurnsTheLogOff) {
    // A device that accepts the open and refuses every write.
    ReceiveLog log;
    // The device can be opened, yet Open fails, because the start line it writes is already
    // refused.
    EXPECT_FALSE(log.Open("/dev/full"));
    EXPECT_FALSE(log.IsOpen());
    EXPECT_TRUE(log.Path().empty());
    log.WriteErrorLine(ResStr(65287));
    log.WriteHeaderLine(0, "x");
    log.WriteEndLine();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], ResStr(65326));
}

TEST_F(ReceiveLogTest, ClosingALogThatIsNotOpenDoesNothing) {
    ReceiveLog log;
    log.Close();
    ASSERT_TRUE(log.Open(path_));
    log.Close();
    log.Close();
    log.WriteErrorLine(ResStr(65287));
    EXPECT_EQ(testfiles::Get(path_).find("Fehler"), std::string::npos);
}

} // namespace

// The time of a log line is the desktop's long time: it ends with the seconds, no zone name.
TEST(LogDateTimeTest, EndsWithHoursMinutesAndSeconds) {
    const std::string text = LogDateTime();
    ASSERT_GE(text.size(), 8u);
    // The last eight characters have the form "09:05:02", with colons at index 2 and 5.
    const std::string time = text.substr(text.size() - 8);
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(time[0])) && time[2] == ':' &&
                time[5] == ':' && std::isdigit(static_cast<unsigned char>(time[7])))
        << text;
}
