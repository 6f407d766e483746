/*
 * Checks which names in the receive directory count as used numbers, and that a collection
 * replaces the earlier set instead of adding to it.
 */
#include "StoringFixture.h"

#include "receiver/storing/UsedNumbers.h"

#include <gtest/gtest.h>

namespace {

class UsedNumbersTest : public StoringFixture {};

TEST_F(UsedNumbersTest, CollectsZemrecNumbersOfTheReceiveDirectoryOnly) {
    const std::string dir = ctx.settings.ReceivePath;
    for (const char* name :
         {"ZEMREC.001", "zemrec.010", "Zemrec.255", "ZEMREC.256", "ZEMREC.000", "ZEMREC.abc",
          "ZEMREC.7", "ZEMREC.0042", "ZEMREC.1x", "ZEMREC.", "OTHER.004", "ZEMRECX.005"})
        testfiles::Put(dir + "/" + name, "");
    // A directory with a fitting name and a file one level down must not count.
    std::filesystem::create_directory(dir + "/ZEMREC.003");
    std::filesystem::create_directory(dir + "/sub");
    testfiles::Put(dir + "/sub/ZEMREC.002", "");
    // The old 99 must be gone afterwards, as must 256, 000 and 0042.
    ctx.storing.UsedNumbers = {99};
    CollectUsedNumbers(ctx);
    EXPECT_EQ(ctx.storing.UsedNumbers, (std::set<int>{1, 7, 10, 255}));
}

TEST_F(UsedNumbersTest, MissingReceiveDirectoryGivesNoNumbers) {
    ctx.settings.ReceivePath = root + "/missing";
    ctx.storing.UsedNumbers = {5};
    CollectUsedNumbers(ctx);
    EXPECT_TRUE(ctx.storing.UsedNumbers.empty());
}

} // namespace
