#pragma once

#include <cstdint>

namespace bridge {

// The percentage of all bytes copied so far: the integer part of done * 100 / total, kept
// within 0..100 (a file may grow while it is copied); 100 when there is nothing to copy.
int Percentage(uint64_t done, uint64_t total);

} // namespace bridge
