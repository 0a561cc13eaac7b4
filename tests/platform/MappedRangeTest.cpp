#include "platform/MappedRange.h"

#include <cstdint>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The slot a registration takes comes from a count of registrations; a count
// that passes 2^31 (and later wraps at 2^32) still gives a slot in the table.
TEST(MappedRange, SlotsStayInTheTableAfterBillionsOfRegistrations)
{
    static const char bytes[64] = {};
    std::atomic<bool> faulted{false};
    for (const std::uint32_t count : {0x7FFFFFFEu, 0xFFFFFFFEu}) {
        SCOPED_TRACE(count);
        SetMappedRangeRegistrationCount(count);
        std::vector<int> slots;
        for (int i = 0; i < 4; ++i) {
            const int slot = RegisterMappedRange(bytes + i, 1, &faulted);
            EXPECT_GE(slot, 0);
            EXPECT_LT(slot, 4096);
            slots.push_back(slot);
        }
        EXPECT_EQ(std::set<int>(slots.begin(), slots.end()).size(), slots.size());
        for (int slot : slots)
            UnregisterMappedRange(slot);
    }
    EXPECT_FALSE(faulted);
}

} // namespace
