#pragma once

// The program's one power request to the system.

#include <cstdint>
#include <functional>

// kind 1: power the computer off; 2: hibernate; 3: sleep; any other kind does
// nothing. No kind falls back to another. Returns at once; returned runs on
// the main thread once the computer has woken again (kinds 2 and 3), once the
// system has accepted the power-off, or as soon as the request is refused
// (logged as a warning, nothing else) or the kind does nothing. Main thread.
void PowerAction(std::int32_t kind, std::function<void()> returned = {});
