#include "receiver/storing/EarlierConvertedFile.h"

#include "conversion/ConvertedFileName.h"
#include "conversion/KeepingReplacement.h"
#include "platform/CodePage.h"
#include "platform/KeptFile.h"
#include "platform/Paths.h"
#include "receiver/common/ReceiverContext.h"

#include <QCoreApplication>
#include <QDateTime>
#include <sys/stat.h>

void KeepEarlierConvertedFile(ReceiverContext& ctx, const std::string& target,
                              const std::string& newVersion) {
    if (ctx.settings.FileNaming != fnQalname)
        return;
    if (ConvertedFileName(target, ctx.conversion.ActiveOptions.Extension) != target)
        return;
    const std::string onDisk = platform::paths::FromAnsi(target);
    struct stat st {};
    if (::lstat(onDisk.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        SameContents(newVersion, onDisk))
        return;
    const std::string kept = platform::KeepBeside(target, QDateTime::currentDateTime());
    ctx.log.WriteErrorLine(KeptBeforeStoringText(target, kept));
}

QString KeptBeforeStoringText(const std::string& target, const std::string& kept) {
    return QCoreApplication::translate("StoreReceivedData",
                                       "Vorhandene Datei %1 vor dem Speichern aufbewahrt in %2")
        .arg(platform::AnsiToQString(target), platform::AnsiToQString(kept));
}
