#pragma once

#include <string>

// The wire format of a data-capture device: control bytes, blocks and their check characters.
namespace mde {

constexpr unsigned char SOH = 1, STX = 2, ETX = 3, EOT = 4, ENQ = 5, ACK = 6, CR = 13, DLE = 16,
                        XON = 17, DC2 = 18, XOFF = 19, NAK = 21, SYN = 22, DEL = 127;

enum class CheckSum {
    A, // SOH to ETX
    B  // STX to ETX
};

// Two upper-case hexadecimal digits, high digit first.
std::string CheckChars(unsigned value);
unsigned SumA(const std::string& header, const std::string& data);
unsigned SumB(const std::string& data);

// SOH header STX data ETX check fill DEL; `header` holds the record code and the number digit.
std::string MakeBlock(const std::string& header, const std::string& data,
                      CheckSum sum = CheckSum::A, const std::string& fill = {});
// The same with the check characters given as they are (for wrong or lower-case ones).
std::string MakeBlockWithCheck(const std::string& header, const std::string& data,
                               const std::string& check, const std::string& fill = {});

// Header of a line's block: its first `codeLength` characters (0 to 3) and the number digit.
std::string LineHeader(const std::string& line, int codeLength, int number);
std::string LineData(const std::string& line, int codeLength);

// Identification blocks: "z" + number carrying the two-character device kind seven and six
// places before ETX, or "CR" + number with free data.
std::string IdentificationZ(const std::string& kind, int number, CheckSum sum = CheckSum::A);
std::string IdentificationCR(const std::string& data, int number, CheckSum sum = CheckSum::A);

} // namespace mde
