#pragma once

// A colour as the program stores it: 0x00BBGGRR, red in the low byte. The
// high byte is not a channel; some colours carry flags there.

#include <cstdint>

using TColor = std::int32_t;
