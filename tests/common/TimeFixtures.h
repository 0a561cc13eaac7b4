#pragma once

// Calendar fields and file times made from plain numbers, for the date tests.

#include "platform/WinTime.h"

namespace testutil {

SYSTEMTIME SystemTimeOf(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0);

// The same fields as a FILETIME (UTC, no zone applied); the conversion must succeed.
FILETIME FileTimeOf(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0);

} // namespace testutil
