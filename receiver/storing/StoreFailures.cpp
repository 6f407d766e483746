/*
 * Brings a failed store to the user's screen first and then into the error lines of the receive
 * log. Nothing here touches the received data or ends the run; that stays with the caller.
 */
#include "receiver/storing/StoreFailures.h"

#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "receiver/common/ReceiverContext.h"
#include "receiver/common/ResStr.h"

#include <QCoreApplication>

void ReportFileError(ReceiverContext& ctx, const std::exception& error) {
    platform::ShowException(error);
    ctx.log.WriteErrorLine(platform::AnsiToQString(error.what()));
}

QString NumbersExhaustedText(const ReceiverContext& ctx) {
    return FormatText(QCoreApplication::translate(
                          "StoreReceivedData",
                          "Keine freie ZEMREC-Nummer (001 bis 255 belegt)! Die empfangenen Daten "
                          "bleiben in %s."),
                      platform::AnsiToQString(ctx.settings.TempFilePath));
}

void ReportNumbersExhausted(ReceiverContext& ctx) {
    // Built once, so that the box and the log line cannot differ.
    const QString text = NumbersExhaustedText(ctx);
    platform::MessageDlg(text, platform::MsgKind::Error, platform::mbOK);
    ctx.log.WriteErrorLine(text);
}
