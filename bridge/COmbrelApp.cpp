#include "bridge/COmbrelApp.h"

#include "bridge/COmbrelDlg.h"
#include "platform/Paths.h"
#include "platform/PlatformSettings.h"

namespace bridge {

bool COmbrelApp::InitInstance(const std::vector<std::string>& arguments) {
    auto ctx = std::make_shared<BridgeContext>();
    ctx->api =
        std::make_shared<platform::RemoteApi>(platform::DeviceRoot(platform::paths::ProgramDir()));
    COmbrelDlg dlg(ctx, arguments);
    dlg.OnInitDialog();
    dlg.exec();
    return false;
}

} // namespace bridge
