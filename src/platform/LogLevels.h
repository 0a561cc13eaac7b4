#pragma once

// Log levels are bits; a log level index 0 to 3 selects a mask of them
// (0, 0x31, 0x37, 0x77). Exceptions carry one of these bits as their level.
// Scoped, because the message dialog has kinds of the same names.
namespace eLogLevel {
enum : int {
    Info = 1,
    Warning = 2,
    Error = 4,
    Debug = 8,
    DebugRel = 16,
    Init = 32,
    Verbose = 64,
};
}
