// The settings samples of the README are copied by users as they stand: read by the program's
// INI access, each value must be the value meant, with no comment stuck to it.
#include "platform/IniFile.h"
#include "support/Files.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The fenced blocks of the README that hold a section header.
std::vector<std::string> IniSamples() {
    std::istringstream readme(testfiles::Get(QUORRIN_TEST_DATA "/../../README.md"));
    const std::regex header(R"(\s*\[[^\]]+\]\s*)");
    std::vector<std::string> samples;
    std::string line, block;
    bool inBlock = false, hasHeader = false;
    while (std::getline(readme, line)) {
        if (line.rfind("```", 0) == 0) {
            if (inBlock && hasHeader)
                samples.push_back(block);
            inBlock = !inBlock;
            block.clear();
            hasHeader = false;
        } else if (inBlock) {
            block += line + "\n";
            hasHeader = hasHeader || std::regex_match(line, header);
        }
    }
    return samples;
}

TEST(ReadmeSamples, SettingsValuesHoldNoComment) {
    const std::vector<std::string> samples = IniSamples();
    ASSERT_FALSE(samples.empty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("sample.ini").toStdString();
    const std::regex header(R"(\s*\[([^\]]+)\]\s*)");
    const std::regex key(R"(\s*([^;=\s][^=]*?)\s*=.*)");
    for (const std::string& sample : samples) {
        testfiles::Put(path, sample);
        const platform::IniFile ini(path);
        std::istringstream lines(sample);
        std::string line, section;
        std::smatch match;
        while (std::getline(lines, line)) {
            if (std::regex_match(line, match, header)) {
                section = match[1];
            } else if (!section.empty() && std::regex_match(line, match, key)) {
                const std::string value = ini.ReadString(section, match[1], "");
                EXPECT_EQ(value.find(';'), std::string::npos) << "[" << section << "] " << line;
            }
        }
    }
}

} // namespace
