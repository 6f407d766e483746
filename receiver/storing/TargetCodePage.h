#pragma once

#include "receiver/common/ReceiverSettings.h"

#include <string>

// One received line in the code page the settings choose for stored files.
std::string ToTargetCodePage(TUmlautMode mode, const std::string& line);
