#pragma once

// The fixed tables behind CodePage.cpp; not for use elsewhere.
namespace platform::detail {

extern const unsigned char kOemToAnsi[256];
extern const unsigned char kAnsiToOem[256];
// Unicode of the CP1252 bytes 0x80-0x9F; the five bytes without a character keep their own
// value (U+0081 ...), so text read from a file comes back byte for byte.
extern const char16_t kAnsiHighControls[32];

} // namespace platform::detail
