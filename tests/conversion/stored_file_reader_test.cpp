#include "conversion/StoredFileReader.h"
#include "platform/InOutError.h"
#include "support/Files.h"

#include <QTemporaryDir>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// A stored file chosen for a conversion may be anything with a name: what is no regular file is
// refused with its reason, at once, instead of being waited on or read without end.
TEST(StoredFileReaderTest, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string fifo = dir.filePath("ZEMREC.001").toStdString();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = dir.filePath("ZEMREC.002").toStdString();
    std::filesystem::create_symlink(fifo, link);
    alarm(60); // an open that waits on the FIFO fails the test instead of hanging it
    for (const std::string& path : {fifo, link, std::string("/dev/zero")}) {
        try {
            StoredFileReader reader(path);
            ADD_FAILURE() << path << " was opened";
        } catch (const platform::InOutError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "E/A-Fehler 22: " + path + " (ist keine regul\xE4re Datei)");
        }
    }
    alarm(0);

    const std::string stored = dir.filePath("ZEMREC.003").toStdString();
    testfiles::Put(stored, "ADone\r\nABtwo");
    StoredFileReader reader(stored);
    std::string_view line;
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(line, "ADone");
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(line, "ABtwo");
    EXPECT_FALSE(reader.ReadLine(line));
}
