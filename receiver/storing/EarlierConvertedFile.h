#pragma once

#include <QString>
#include <string>

struct ReceiverContext;

// With a conversion mode on, a name carried in the data that ends in the extension converted files
// get may be an earlier reception's converted file, whose original its conversion may have deleted:
// the only copy of those records. Before the StoredFile `target` takes such a name, a file there
// with other contents than the new version (`newVersion`, the file system's name of the complete
// file) is renamed beside itself, as the conversion keeps what it would replace, and one
// receive-log error line names it. Any other name is replaced as the device names it. Throws
// platform::InOutError when the file cannot be kept.
void KeepEarlierConvertedFile(ReceiverContext& ctx, const std::string& target,
                              const std::string& newVersion);

// The receive-log line for a file kept so.
QString KeptBeforeStoringText(const std::string& target, const std::string& kept);
