#pragma once

// A rectangle as the program's drawing and picture code passes it. Whether
// Right and Bottom lie inside is said where a rectangle is given or returned.

#include <cstdint>

struct TRect
{
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;

    bool operator==(const TRect&) const = default;
};
