/*
 * Tests how a received temp file is protected until its data are stored, using two files beside
 * it: one vouches that the data were stored, the other records that the device has let them go.
 * The tests put content and marks on disk, then ask for the file's state, keep it aside or ready
 * it for a reception. Results are read back from the directory, the recorded dialog boxes and the
 * log. The fixture's settings and root directory are shared by the helpers, and tests that read
 * the log open it first.
 */
#include "StoringFixture.h"

#include "platform/InOutError.h"
#include "platform/KeptFile.h"
#include "platform/LanguageModule.h"
#include "platform/Paths.h"
#include "receiver/storing/ReceiveTempFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTranslator>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// An ASSERT here leaves only this helper: the test is marked failed but its next statement still
// runs. The group argument of -1 leaves the file's group as it is, so just the owner changes.
void GiveAway(const std::string& path) {
    ASSERT_EQ(chown(path.c_str(), geteuid() + 4242, static_cast<gid_t>(-1)), 0);
}

bool CanGiveAway() {
    return geteuid() == 0;
}

class ReceiveTempFileTest : public StoringFixture {
protected:
    // Read from the settings at each call, so a test that changes TempFilePath moves every later
    // Temp() with it.
    std::string Temp() const { return ctx.settings.TempFilePath; }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& record : platform::DialogHook::Records())
            texts.push_back(record.text.toStdString());
        return texts;
    }
};

TEST_F(ReceiveTempFileTest, MarksLieBesideTheTempFile) {
    // The suffix goes after the complete name and does not replace the extension, so each temp
    // file name has its own pair of marks.
    EXPECT_EQ(StoredMarkerPath("/p/quorrin.$$$"), "/p/quorrin.$$$.stored");
    EXPECT_EQ(TakenMarkPath("/p/quorrin.$$$"), "/p/quorrin.$$$.taken");
}

// Unstored data are kept only when the device may no longer hold them; what it still holds comes
// again and is emptied with the file, without a box. Readying the file for the next reception
// takes the mark away with it.
TEST_F(ReceiveTempFileTest, OnlyDataTheDeviceLetGoAreKept) {
    OpenLog();
    // Neither pass writes a stored marker, so the taken mark is the one difference between them.
    for (const bool taken : {false, true}) {
        SCOPED_TRACE(taken ? "taken off the device" : "still on the device");
        platform::DialogHook::Clear();
        testfiles::Put(Temp(), "ADpartial\r\n");
        if (taken)
            MarkTempFileTaken(Temp());
        EXPECT_EQ(TakenOffDevice(Temp()), taken);

        EXPECT_TRUE(ReadyTempFileForReception(ctx));

        // Data still on the device leave the temp file in place; taken data have been moved to
        // another name, so nothing is left at this path.
        EXPECT_EQ(fs::exists(Temp()), !taken);
        EXPECT_FALSE(fs::exists(TakenMarkPath(Temp())));
        EXPECT_EQ(BoxTexts().size(), taken ? 1u : 0u);
        // In the second pass the file is already gone; fs::remove then just returns false.
        fs::remove(Temp());
    }
    const std::string log = LogText();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << "the start line and the kept data's";
}

// The mark is written as the device lets the data go: never through a link or into a file of
// someone else, and a failure is raised rather than the device told "done".
TEST_F(ReceiveTempFileTest, TakenMarkIsNeverWrittenThroughALinkOrIntoAnotherUsersFile) {
    testfiles::Put(Temp(), "AD\r\n");
    const std::string elsewhere = root + "/elsewhere";
    // The link dangles on purpose: a write that followed it would create the target, which the
    // check for "elsewhere" would find.
    fs::create_symlink(elsewhere, TakenMarkPath(Temp()));
    EXPECT_THROW(MarkTempFileTaken(Temp()), platform::InOutError);
    EXPECT_FALSE(fs::exists(elsewhere));

    // A FIFO would hold the open until a reader came: refused at once.
    fs::remove(TakenMarkPath(Temp()));
    ASSERT_EQ(::mkfifo(TakenMarkPath(Temp()).c_str(), 0600), 0);
    EXPECT_THROW(MarkTempFileTaken(Temp()), platform::InOutError);

    fs::remove(TakenMarkPath(Temp()));
    testfiles::Put(TakenMarkPath(Temp()), "");
    // The mark belongs to the user and is a regular file here, so the write permission for others
    // is the sole reason to refuse it.
    fs::permissions(TakenMarkPath(Temp()),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_write);
    EXPECT_THROW(MarkTempFileTaken(Temp()), platform::InOutError) << "everyone may write it";
    if (::geteuid() == 0) {
        // Back to owner-only permissions, so that the refusal below can come from the foreign
        // owner alone.
        fs::permissions(TakenMarkPath(Temp()), fs::perms::owner_read | fs::perms::owner_write);
        ASSERT_EQ(::chown(TakenMarkPath(Temp()).c_str(), 4242, 4242), 0);
        EXPECT_THROW(MarkTempFileTaken(Temp()), platform::InOutError) << "another user's";
    }

    fs::remove(TakenMarkPath(Temp()));
    // The same call succeeds once nothing is planted at the path, which shows that the exceptions
    // above came from the planted entries.
    MarkTempFileTaken(Temp());
    EXPECT_TRUE(TakenOffDevice(Temp()));
}

TEST_F(ReceiveTempFileTest, OnlyAMarkerOfTheFileAsItIsVouchesForIt) {
    struct Case {
        const char* name;
        // A std::function rather than a plain function pointer, because some cases capture the
        // fixture to reach root.
        std::function<void(const std::string& temp)> setUp;
        bool unstored;
    };
    const Case cases[] = {
        {"no file", [](const std::string&) {}, false},
        {"empty file", [](const std::string& t) { testfiles::Put(t, ""); }, false},
        {"data, no marker", [](const std::string& t) { testfiles::Put(t, "AD\r\n"); }, true},
        {"data, marked",
         [](const std::string& t) {
             testfiles::Put(t, "AD\r\n");
             MarkTempFileStored(t);
         },
         false},
        {"marked, then written anew",
         [](const std::string& t) {
             testfiles::Put(t, "AD\r\n");
             MarkTempFileStored(t);
             // The new content differs from the marked one in length too, 10 bytes against 4.
             testfiles::Put(t, "AE\r\nmore\r\n");
         },
         true},
        {"marker of another kind",
         [](const std::string& t) {
             testfiles::Put(t, "AD\r\n");
             // A marker that merely exists is not enough; its content must fit the data.
             testfiles::Put(StoredMarkerPath(t), "stored\n");
         },
         true},
        {"a folder", [](const std::string& t) { fs::create_directory(t); }, false},
        // The temp file may lie where other users can write: what they plant there is nobody's
        // reception, and a marker they plant or point elsewhere vouches for nothing.
        {"a link to data",
         [&](const std::string& t) {
             testfiles::Put(root + "/elsewhere", "AD\r\n");
             fs::create_symlink(root + "/elsewhere", t);
         },
         false},
        {"another user's data",
         [](const std::string& t) {
             testfiles::Put(t, "AD\r\n");
             GiveAway(t);
         },
         false},
        {"marker planted by another user",
         [](const std::string& t) {
             testfiles::Put(t, "AD\r\n");
             MarkTempFileStored(t);
             // Given away only after a proper marking, so the owner is all that differs from the
             // "data, marked" case.
             GiveAway(StoredMarkerPath(t));
         },
         true},
        {"marker written through a link",
         [&](const std::string& t) {
             testfiles::Put(t, "AD\r\n");
             testfiles::Put(root + "/victim", "the victim's\n");
             fs::create_symlink(root + "/victim", StoredMarkerPath(t));
             // Unlike MarkTempFileTaken, a failed marking raises nothing here: an exception would
             // fail the test. The data simply go on counting as unstored.
             MarkTempFileStored(t);
             EXPECT_EQ(testfiles::Get(root + "/victim"), "the victim's\n");
         },
         true},
        {"marker that is a FIFO",
         [](const std::string& t) {
             testfiles::Put(t, "AD\r\n");
             mkfifo(StoredMarkerPath(t).c_str(), 0600);
             MarkTempFileStored(t);
         },
         true},
    };
    alarm(60); // an open that waits on the FIFO fails the test instead of hanging it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all because an earlier case may have left a folder; a link is removed itself, not
        // its target.
        fs::remove_all(Temp());
        fs::remove_all(StoredMarkerPath(Temp()));
        // Giving a file away needs root.
        if (std::string(c.name).find("another user") != std::string::npos && !CanGiveAway())
            continue;
        c.setUp(Temp());
        EXPECT_EQ(HoldsUnstoredData(Temp()), c.unstored);
    }
    alarm(0);
}

TEST_F(ReceiveTempFileTest, KeptDataNeverReplaceEarlierKeptData) {
    OpenLog();
    // Both seconds the keeping may fall into already have a kept file.
    const QDateTime now = QDateTime::currentDateTime();
    // Covers the current second and the next, in case the clock ticks before the keeping. Number 1
    // is occupied in both, so the kept file must end in ".2" whichever second it gets.
    for (int s = 0; s < 2; ++s)
        testfiles::Put(platform::KeptFileName(Temp(), now.addSecs(s), 1), "kept earlier");
    testfiles::Put(Temp(), "ADnew\r\n");
    MarkTempFileTaken(Temp());

    EXPECT_TRUE(KeepUnstoredTempFile(ctx));

    EXPECT_FALSE(fs::exists(Temp()));
    std::vector<std::string> kept;
    // The time in the kept name is not known beforehand, so the file is found by its content.
    for (const auto& entry : fs::directory_iterator(root)) {
        if (entry.is_regular_file() && testfiles::Get(entry.path().string()) == "ADnew\r\n")
            kept.push_back(entry.path().string());
    }
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].substr(kept[0].size() - 2), ".2");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{KeptText(kept[0]).toStdString()});
    EXPECT_NE(LogText().find("  Fehler:  " + KeptText(kept[0]).toStdString() + "\r\n"),
              std::string::npos);
    for (int s = 0; s < 2; ++s)
        EXPECT_EQ(testfiles::Get(platform::KeptFileName(Temp(), now.addSecs(s), 1)),
                  "kept earlier");
}

TEST_F(ReceiveTempFileTest, ReadyingForAReceptionRemovesTheMarkerOfStoredData) {
    testfiles::Put(Temp(), "ADstored\r\n");
    MarkTempFileStored(Temp());
    // With stored data there is nothing to keep, which counts as success and leaves file and
    // marker alone.
    EXPECT_TRUE(KeepUnstoredTempFile(ctx));
    EXPECT_TRUE(fs::exists(StoredMarkerPath(Temp()))) << "nothing is written yet";

    EXPECT_TRUE(ReadyTempFileForReception(ctx));
    EXPECT_EQ(testfiles::Get(Temp()), "ADstored\r\n") << "stored data may be overwritten";
    EXPECT_FALSE(fs::exists(StoredMarkerPath(Temp())));
    EXPECT_TRUE(BoxTexts().empty());
}

// The temp file in a directory beyond ASCII: marker, keeping and message work on its UTF-8 name,
// the box shows the characters and the log holds CP1252.
TEST_F(ReceiveTempFileTest, TempFileBeyondAsciiIsMarkedAndKeptUnderItsUtf8Name) {
    OpenLog();
    const std::string onDisk = root + "/Au\u00dfendienst";
    fs::create_directory(onDisk);
    // The setting holds the single CP1252 byte DF while the directory on disk has the UTF-8 name.
    // The literal is split because the following "e" would otherwise be read as another hex digit
    // of the escape.
    ctx.settings.TempFilePath = root + "/Au\xDF"
                                       "endienst/quorrin.$$$";
    testfiles::Put(onDisk + "/quorrin.$$$", "ADstored\r\n");
    MarkTempFileStored(Temp());
    EXPECT_TRUE(fs::exists(onDisk + "/quorrin.$$$.stored"));
    EXPECT_TRUE(ReadyTempFileForReception(ctx));
    EXPECT_FALSE(fs::exists(onDisk + "/quorrin.$$$.stored"));

    testfiles::Put(onDisk + "/quorrin.$$$", "ADnew\r\n");
    MarkTempFileTaken(Temp());
    EXPECT_TRUE(fs::exists(onDisk + "/quorrin.$$$.taken"));
    EXPECT_TRUE(KeepUnstoredTempFile(ctx));
    EXPECT_FALSE(fs::exists(onDisk + "/quorrin.$$$"));
    // One record in total: readying the stored data above showed no box.
    ASSERT_EQ(platform::DialogHook::Records().size(), 1u);
    const QString box = platform::DialogHook::Records()[0].text;
    EXPECT_TRUE(box.contains(QString::fromUtf8("/Au\u00dfendienst/quorrin.$$$.")))
        << box.toStdString();
    EXPECT_NE(LogText().find("/Au\xDF"
                             "endienst/quorrin.$$$."),
              std::string::npos);
    size_t kept = 0;
    // Searching the directory itself shows that the kept file stays beside the temp file.
    for (const auto& entry : fs::directory_iterator(onDisk))
        kept += testfiles::Get(entry.path().string()) == "ADnew\r\n";
    EXPECT_EQ(kept, 1u);
}

TEST_F(ReceiveTempFileTest, TextsHaveTheirFrenchTranslation) {
    if (!platform::paths::FileExists(QUORRIN_BIN_DIR "/Quorrin32.FRA"))
        GTEST_SKIP() << "the French module is not built";
    const std::unique_ptr<QTranslator> french =
        platform::ReadLanguageModule(QUORRIN_BIN_DIR "/Quorrin32.FRA");
    ASSERT_NE(french, nullptr);
    // An installed translator acts on the whole application, so both texts are fetched while it is
    // in place and it is removed at once, before it can affect other tests.
    QCoreApplication::installTranslator(french.get());
    const QString kept = KeptText("/p/quorrin.$$$.20240307-090502");
    const QString notKept = NotKeptText("/p/quorrin.$$$", "why");
    QCoreApplication::removeTranslator(french.get());
    EXPECT_EQ(kept,
              "Données reçues non enregistrées conservées dans /p/quorrin.$$$.20240307-090502");
    EXPECT_TRUE(notKept.startsWith("Les données reçues non enregistrées dans /p/quorrin.$$$ "))
        << notKept.toStdString();
    // The reason is passed through as given, in parentheses, and is not translated.
    EXPECT_TRUE(notKept.contains("(why)"));
}

} // namespace
