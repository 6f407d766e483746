/*
 * Builds the blocks a data-capture device sends. A line is split into header and data, a check is
 * summed over the chosen range and written as two characters, and MakeBlockWithCheck puts the
 * parts in wire order. The results depend on the arguments alone; no state is kept between calls.
 */
#include "MdeBlock.h"

namespace mde {

namespace {

unsigned Sum(const std::string& bytes) {
    unsigned sum = 0;
    // Without the cast, byte 228 would count as -28 where char is signed.
    for (char c : bytes)
        sum += static_cast<unsigned char>(c);
    return sum;
}

// Adding 10 before the second remainder keeps negative numbers in range: -1 gives '9', 12 gives
// '2'.
std::string Digit(int number) {
    return std::string(1, static_cast<char>('0' + ((number % 10) + 10) % 10));
}

} // namespace

std::string CheckChars(unsigned value) {
    static const char kHex[] = "0123456789ABCDEF";
    value %= 256;
    return {kHex[value / 16], kHex[value % 16]};
}

// Header "AD1" without data: 1 + 182 + 2 + 3 = 188, which CheckChars writes as "BC".
unsigned SumA(const std::string& header, const std::string& data) {
    return (SOH + Sum(header) + STX + Sum(data) + ETX) % 256;
}

unsigned SumB(const std::string& data) {
    return (STX + Sum(data) + ETX) % 256;
}

std::string MakeBlockWithCheck(const std::string& header, const std::string& data,
                               const std::string& check, const std::string& fill) {
    std::string block;
    block += static_cast<char>(SOH);
    block += header;
    block += static_cast<char>(STX);
    block += data;
    block += static_cast<char>(ETX);
    block += check;
    block += fill;
    block += static_cast<char>(DEL);
    return block;
}

std::string MakeBlock(const std::string& header, const std::string& data, CheckSum sum,
                      const std::string& fill) {
    const unsigned value = sum == CheckSum::A ? SumA(header, data) : SumB(data);
    return MakeBlockWithCheck(header, data, CheckChars(value), fill);
}

std::string LineHeader(const std::string& line, int codeLength, int number) {
    return line.substr(0, static_cast<size_t>(codeLength)) + Digit(number);
}

std::string LineData(const std::string& line, int codeLength) {
    // A line shorter than its code has no data, and substr would throw for a start past the end.
    return static_cast<size_t>(codeLength) < line.size()
               ? line.substr(static_cast<size_t>(codeLength))
               : std::string();
}

std::string IdentificationZ(const std::string& kind, int number, CheckSum sum) {
    std::string two = kind.substr(0, 2);
    two.resize(2, ' ');
    return MakeBlock("z" + Digit(number), two + "00000", sum);
}

std::string IdentificationCR(const std::string& data, int number, CheckSum sum) {
    return MakeBlock("CR" + Digit(number), data, sum);
}

} // namespace mde
