#pragma once

#include <string>

class ConversionCalls;
struct ReceiverContext;

// Writes the lines of the receive temp file into StoredFiles under the receive path, by the
// device type the analysis found (ctx.storing.DeviceType): reflowed for types 1 to 7, split at
// the lines that begin with `prefix` for types 8 to 12. Each closed file is handed to the
// conversion unless the mode is cmNone. A file failure is shown and logged here; what was
// written stays, and so does the temp file. True when the data are stored (an empty temp file
// holds none): only then may the temp file be emptied.
bool StoreReceivedData(ReceiverContext& ctx, ConversionCalls& conversion,
                       const std::string& prefix);
