// The settings samples of the README are copied by users as they stand: read by the program's
// INI access, each value must be the value meant, with no comment stuck to it.
#include "platform/IniFile.h"
#include "support/Files.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Trimmed(const std::string& text) {
    const size_t from = text.find_first_not_of(" \t");
    return from == std::string::npos ? ""
                                     : text.substr(from, text.find_last_not_of(" \t") + 1 - from);
}

// The name of a section header line "[name]".
std::optional<std::string> SectionOf(const std::string& line) {
    const std::string text = Trimmed(line);
    if (text.size() < 3 || text.front() != '[' || text.back() != ']')
        return std::nullopt;
    return text.substr(1, text.size() - 2);
}

// The fenced blocks of the README that hold a section header.
std::vector<std::string> IniSamples() {
    std::istringstream readme(testfiles::Get(QUORRIN_TEST_DATA "/../../README.md"));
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
            hasHeader = hasHeader || SectionOf(line).has_value();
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
    for (const std::string& sample : samples) {
        testfiles::Put(path, sample);
        const platform::IniFile ini(path);
        std::istringstream lines(sample);
        std::string line, section;
        while (std::getline(lines, line)) {
            const std::string key = Trimmed(line.substr(0, line.find('=')));
            if (const std::optional<std::string> header = SectionOf(line)) {
                section = *header;
            } else if (!section.empty() && line.find('=') != std::string::npos && !key.empty() &&
                       key.front() != ';') {
                EXPECT_EQ(ini.ReadString(section, key, "").find(';'), std::string::npos)
                    << "[" << section << "] " << line;
            }
        }
    }
}

} // namespace
