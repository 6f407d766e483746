#include "bridge/Progress.h"

#include <gtest/gtest.h>

using namespace bridge;

namespace {

TEST(Percentage, IntegerPartKeptWithin0To100) {
    struct Case {
        uint64_t done, total;
        int percent;
    };
    const Case cases[] = {
        {0, 0, 100}, // nothing to copy
        {0, 300, 0},
        {100, 300, 33},
        {299, 300, 99},
        {300, 300, 100},
        {400, 300, 100},              // the file grew while it was copied
        {45'000'000, 50'000'000, 90}, // beyond 32 bits once multiplied by 100
        {uint64_t{1} << 62, uint64_t{1} << 63, 50},
        {UINT64_MAX - 1, UINT64_MAX, 99},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Percentage(c.done, c.total), c.percent) << c.done << "/" << c.total;
}

} // namespace
