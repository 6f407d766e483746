#pragma once

#include <string>

struct ReceiverContext;

// The six-character device number of a header line (characters 24 to 29 in the layout of the
// "TD" devices, else 15 to 20). Blanks, path characters and NUL become '0', and so do the
// positions a short line lacks, so the name is always one plain directory level.
std::string DeviceSubdirName(const std::string& header, bool dtsLayout);

// DeviceSubdirName of the header, with its directory made under the receive path. When that
// name is held by anything but a real directory (a file, a link), the directory takes the first
// free "<name>_2", "<name>_3", ... instead, with the warning "Dateiname %s wird benutzt".
std::string DeviceSubdir(const ReceiverContext& ctx, const std::string& header);

// Creates `dir` with every missing parent. A failure is not reported: creating a file in it
// fails later and says so. The current directory is left alone.
void CreateDirChain(const std::string& dir);
