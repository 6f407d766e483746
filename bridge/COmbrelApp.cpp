#include "bridge/COmbrelApp.h"

#include "bridge/COmbrelDlg.h"
#include "bridge/WorkerBox.h"
#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "platform/LanguageModule.h"
#include "platform/Paths.h"
#include "platform/PlatformSettings.h"
#include "platform/Process.h"
#include "platform/StartFailure.h"

#include <QFile>

namespace bridge {

bool COmbrelApp::InitInstance(const std::vector<std::string>& arguments) {
    // Without a program directory that CP1252 can hold there is no QUORRIN.INI to name the
    // device root and the language, and the bridge never connects.
    const std::optional<std::string> programDir = platform::paths::ProgramDir();
    // The boxes' buttons in the receiver's interface language.
    const std::string language = programDir ? platform::IniFile(*programDir + "/QUORRIN.INI")
                                                  .ReadString("Quorrin", "Language", "DE")
                                            : std::string("DE");
    platform::LoadQtTranslations(language == "FRA" ? 1036 : 1031);
    // Without the one runtime directory of this user the peer could neither find the bridge
    // nor be found.
    const std::string problem = platform::RuntimeDirProblem();
    if (!problem.empty()) {
        // The runtime directory is the system's name; the box shows CP1252 text.
        const std::string shown =
            platform::QStringToAnsi(QFile::decodeName(platform::RuntimeDirPath().c_str()));
        const std::string text =
            "Das Laufzeitverzeichnis " + shown + " ist nicht benutzbar: " + problem;
        platform::WriteToStderr(platform::AnsiToQString(text));
        ShowStartFailure(text);
        exitCode_ = 1;
        return false;
    }
    auto ctx = std::make_shared<BridgeContext>();
    ctx->api = std::make_shared<platform::RemoteApi>(programDir ? platform::DeviceRoot(*programDir)
                                                                : std::string());
    COmbrelDlg dlg(ctx, arguments);
    if (dlg.OnInitDialog())
        dlg.exec();
    return false;
}

} // namespace bridge
