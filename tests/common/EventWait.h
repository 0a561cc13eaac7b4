#pragma once

// Runs the main thread's event loop while a test waits for posted messages.

#include <functional>

namespace testutil {

// Processes events until done() is true or timeoutMs has passed; returns done().
bool ProcessEventsUntil(const std::function<bool()>& done, int timeoutMs);

// Processes events for the whole of ms milliseconds.
void ProcessEventsFor(int ms);

} // namespace testutil
