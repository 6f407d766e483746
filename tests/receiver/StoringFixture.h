#pragma once

// Shared by the analysis and storing tests: a receiver context in a temporary program
// directory, a recording conversion and helpers to write the temp file and read what was stored.

#include "platform/Dialogs.h"
#include "platform/EventPump.h"
#include "receiver/common/ReceiverContext.h"
#include "receiver/storing/ConversionCalls.h"
#include "support/FakeMainView.h"
#include "support/Files.h"

#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

// Records every call of the storing, in order, with the stored file's bytes at the moment it
// was handed over and the files present then.
class RecordingConversion : public ConversionCalls {
public:
    struct Converted {
        std::string path;
        std::string content;
        bool manual;
        std::vector<std::string> siblings; // files in its directory at the call, in name order
    };

    void PrepareConversion(const std::string& firstLine) override {
        calls.push_back("prepare " + firstLine);
        prepared.push_back(firstLine);
        if (onPrepare)
            onPrepare();
    }
    void ConvertFile(const std::string& storedPath, bool manual) override {
        calls.push_back("convert " + std::filesystem::path(storedPath).filename().string());
        std::ifstream in(storedPath, std::ios::binary);
        std::vector<std::string> siblings;
        for (const auto& entry :
             std::filesystem::directory_iterator(std::filesystem::path(storedPath).parent_path()))
            siblings.push_back(entry.path().filename().string());
        std::sort(siblings.begin(), siblings.end());
        converted.push_back(
            {storedPath, std::string(std::istreambuf_iterator<char>(in), {}), manual, siblings});
    }
    TConvertMode ConvertMode() const override { return mode; }
    bool OneFile() const override { return oneFile; }
    std::string Separator() const override { return separator; }

    TConvertMode mode = cmNone;
    bool oneFile = false;
    std::string separator = " ";
    std::vector<std::string> calls;
    std::vector<std::string> prepared;
    std::vector<Converted> converted;
    std::function<void()> onPrepare;
};

class StoringFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        platform::DialogHook::Install();
        platform::DialogHook::Clear();
        root = dir.path().toStdString();
        ctx.view = &view;
        ctx.pump = &pump;
        ctx.dirs.ProgramDir = root;
        ctx.dirs.SettingsPath = root + "/QUORRIN.INI";
        ctx.settings.TempFilePath = root + "/quorrin.$$$";
        ctx.settings.ReceivePath = root + "/Daten";
        std::filesystem::create_directory(ctx.settings.ReceivePath);
        view.onClose = [this] { ctx.state.Closing = true; };
    }
    void TearDown() override {
        ctx.log.Close();
        platform::DialogHook::Uninstall();
    }

    // The receive temp file as the block protocol writes it: every line ends CR LF.
    void WriteTemp(const std::vector<std::string>& lines) {
        testfiles::Put(ctx.settings.TempFilePath, testfiles::Crlf(lines));
    }
    std::string Stored(const std::string& relative) const {
        return testfiles::Get(ctx.settings.ReceivePath + "/" + relative);
    }
    // Every file below the receive path, relative to it, in name order.
    std::vector<std::string> StoredFiles() const {
        std::vector<std::string> files;
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(ctx.settings.ReceivePath))
            if (entry.is_regular_file())
                files.push_back(
                    std::filesystem::relative(entry.path(), ctx.settings.ReceivePath).string());
        std::sort(files.begin(), files.end());
        return files;
    }
    std::vector<QString> Boxes(platform::MsgKind kind) const {
        std::vector<QString> texts;
        for (const platform::DialogRecord& record : platform::DialogHook::Records())
            if (record.kind == kind)
                texts.push_back(record.text);
        return texts;
    }
    void OpenLog() { ASSERT_TRUE(ctx.log.Open(root + "/quorrin.log")); }
    std::string LogText() const { return testfiles::Get(root + "/quorrin.log"); }

    QTemporaryDir dir;
    std::string root;
    FakeMainView view;
    platform::VirtualPump pump;
    ReceiverContext ctx;
    RecordingConversion conversion;
};
