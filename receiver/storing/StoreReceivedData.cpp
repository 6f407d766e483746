#include "receiver/storing/StoreReceivedData.h"

#include "platform/InOutError.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "receiver/common/ReceiverContext.h"
#include "receiver/storing/ConversionCalls.h"
#include "receiver/storing/EarlierConvertedFile.h"
#include "receiver/storing/FileNaming.h"
#include "receiver/storing/Reflow.h"
#include "receiver/storing/StoreFailures.h"
#include "receiver/storing/TargetCodePage.h"

#include <memory>

namespace {

// One StoreReceivedData run: the StoredFile being written and how its successors are named.
class StoreRun {
public:
    StoreRun(ReceiverContext& ctx, ConversionCalls& conversion)
        : ctx_(ctx), conversion_(conversion), namer_(ctx) {}

    // Names and creates the StoredFile that `header` starts; false when no name is left.
    bool Start(const std::string& header) {
        const std::optional<std::string> name = namer_.NameFor(header);
        if (!name)
            return false;
        path_ = platform::paths::Join(ctx_.settings.ReceivePath, *name);
        // Under a scratch name until complete: a store that fails half way leaves no truncated
        // file under the final name, and a link there is replaced, never written through.
        file_ = std::make_unique<platform::ReplacingTextWriter>(path_);
        return true;
    }

    // Closes the StoredFile and hands it on.
    void Finish() {
        if (conversion_.ConvertMode() != cmNone) {
            file_->Flush();
            KeepEarlierConvertedFile(ctx_, path_, platform::paths::FromAnsi(file_->ScratchPath()));
        }
        file_->Commit();
        file_.reset();
        if (conversion_.ConvertMode() != cmNone)
            conversion_.ConvertFile(path_, false);
        if (ctx_.settings.FileNaming == fnZemrec)
            ctx_.storing.UsedNumbers.insert(namer_.Number());
    }

    // Types 8 to 12: a new StoredFile at every line that begins with the prefix, unless the
    // conversion in use wants one file. False when the numbers ran out on the way.
    bool Split(platform::TextReader& temp, const std::string& header, const std::string& prefix) {
        std::string line = header;
        bool first = true;
        do {
            if (!first && line.substr(0, 2) == prefix && !OneFileWanted()) {
                Finish();
                if (!Start(line))
                    return false;
            }
            // Such lines are the device's own bookkeeping, never data.
            if (line.compare(0, 3, "RE0") != 0)
                file_->WriteLine(ToTargetCodePage(ctx_.settings.Umlauts, line));
            first = false;
        } while (temp.ReadLine(line));
        return true;
    }

    template <typename Rule>
    void Reflowed(platform::TextReader& temp, const std::string& header, Rule rule) {
        file_->Write(rule.Header(header));
        std::string line;
        while (temp.ReadLine(line))
            file_->Write(rule.Line(line));
    }

private:
    bool OneFileWanted() const {
        return conversion_.OneFile() && conversion_.ConvertMode() != cmNone;
    }

    ReceiverContext& ctx_;
    ConversionCalls& conversion_;
    StoredFileNamer namer_;
    std::string path_;
    std::unique_ptr<platform::ReplacingTextWriter> file_;
};

} // namespace

bool StoreReceivedData(ReceiverContext& ctx, ConversionCalls& conversion,
                       const std::string& prefix) {
    const TDeviceType type = ctx.storing.DeviceType;
    if (type < 1 || type > 12)
        return false;
    try {
        // Received data are read to their real end: a line starting with byte 26 is data.
        platform::TextReader temp(ctx.settings.TempFilePath, false,
                                  platform::TextReader::EndMark::Ignored);
        std::string header;
        if (!temp.ReadLine(header))
            return true;
        // A new reception: its stored and converted files take their names from each other
        // only, and later receptions may replace what the device names again.
        ctx.conversion.ReceptionFiles.Clear();
        StoreRun run(ctx, conversion);
        if (!run.Start(header)) {
            ReportNumbersExhausted(ctx);
            return false;
        }
        ctx.storing.RecordPrefix = prefix;
        conversion.PrepareConversion(header);
        if (type >= 8) {
            if (!run.Split(temp, header, prefix)) {
                ReportNumbersExhausted(ctx);
                return false;
            }
        } else if (type == 5) {
            run.Reflowed(temp, header, Type5Reflow(ctx.settings.Umlauts));
        } else {
            run.Reflowed(temp, header, Reflow(*ReflowRuleFor(type), ctx.settings.Umlauts));
        }
        run.Finish();
        temp.Close();
        return true;
    } catch (const platform::InOutError& error) {
        ReportFileError(ctx, error);
        return false;
    }
}
