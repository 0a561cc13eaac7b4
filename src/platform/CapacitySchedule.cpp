#include "platform/CapacitySchedule.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<std::int32_t, 67> kCapacities = {
    3,         4,         6,         8,         9,          11,         13,         19,         28,
    42,        63,        94,        141,       211,        316,        474,        711,        1066,
    1599,      2398,      3597,      5395,      8092,       12138,      18207,      27310,      40965,
    81912,     98296,     134105,    174337,    226639,     294631,     383021,     497928,     647306,
    841499,    1093949,   1422134,   1848775,   2403408,    3124431,    4061760,    5280289,    6864376,
    8923689,   11600796,  15081035,  19605346,  25486950,   33133036,   43072947,   55994832,   72793282,
    94631267,  123020647, 159926842, 207904895, 270276364,  351359274,  456767057,  593797174,  771936327,
    1003517225, 1304572394, 1695944112, 2147483647};

static_assert(kCapacities.front() == kFirstScheduledCapacity);
static_assert(std::is_sorted(kCapacities.begin(), kCapacities.end()));

} // namespace

std::int32_t CapacityAfter(std::int32_t capacity)
{
    const auto last = kCapacities.end() - 1; // no step after the largest capacity
    const auto found = std::lower_bound(kCapacities.begin(), last, capacity);
    return found != last && *found == capacity ? *(found + 1) : 0;
}
