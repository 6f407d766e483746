#include "platform/Dialogs.h"
#include "receiver/common/ReceiveLog.h"
#include "receiver/common/ResStr.h"
#include "support/DiskFull.h"
#include "support/Files.h"

#include <QDate>
#include <QLocale>
#include <QTemporaryDir>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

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
    ReceiveLog log;
    ASSERT_TRUE(log.Open(path_));
    {
        // The disk fills up after the start line.
        const DiskFull full(testfiles::Get(path_).size());
        log.WriteErrorLine(ResStr(65287));
        log.WriteHeaderLine(0, "x");
    }
    log.WriteEndLine();
    EXPECT_FALSE(log.IsOpen());
    EXPECT_TRUE(log.Path().empty());
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], ResStr(65326));
    EXPECT_EQ(testfiles::Get(path_).find("Fehler"), std::string::npos);
}

// The log may lie where other users can write (a shared temp directory): a FIFO or device there
// is not waited on, a link planted at its name is not followed, another user's file or one
// everyone may change gets no line. Each is an open that fails; a new log is the user's alone.
TEST_F(ReceiveLogTest, LogThatIsNoRegularFileOrNotTheUsersOwnIsNotOpened) {
    alarm(60); // an open that waits on the FIFO fails the test instead of hanging it
    const std::string victim = dir_.filePath("victim.txt").toStdString();
    testfiles::Put(victim, "the victim's\n");
    const std::string fifo = dir_.filePath("fifo.log").toStdString();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = dir_.filePath("link.log").toStdString();
    std::filesystem::create_symlink(victim, link);
    const std::string everyones = dir_.filePath("everyones.log").toStdString();
    testfiles::Put(everyones, "");
    ASSERT_EQ(chmod(everyones.c_str(), 0666), 0);
    const std::string theirs = dir_.filePath("theirs.log").toStdString();
    testfiles::Put(theirs, "");
    std::vector<std::string> refused = {fifo, link, everyones, "/dev/full"};
    // Giving a file away needs root.
    if (chown(theirs.c_str(), geteuid() + 4242, -1) == 0)
        refused.push_back(theirs);
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        platform::DialogHook::Clear();
        ReceiveLog log;
        EXPECT_FALSE(log.Open(path));
        EXPECT_FALSE(log.IsOpen());
        log.WriteEndLine();
        EXPECT_EQ(Boxes(), std::vector<QString>{ResStr(65326)});
    }
    alarm(0);
    EXPECT_EQ(testfiles::Get(victim), "the victim's\n");
    EXPECT_EQ(testfiles::Get(everyones), "");
    EXPECT_EQ(testfiles::Get(theirs), "");

    const mode_t saved = umask(0);
    ReceiveLog log;
    EXPECT_TRUE(log.Open(path_));
    umask(saved);
    struct stat st {};
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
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
