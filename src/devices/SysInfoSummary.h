#pragma once

// The two computer summaries for the log and crash reports (part of the unit
// SysInfo); the version banner is in SysInfo.h. Both ask every value afresh
// and catch nothing: an unreadable DMI folder ends them with its exception.
//
// Thread safety: no state; any thread.

#include <cstdint>

#include <QString>

// The settings' counters the summaries print, handed in by their caller.
struct sRunCounters
{
    std::int32_t numStarts = 0;
    std::int32_t numAppliCr = 0;
    std::int32_t numThreadCr = 0;
};

// Lines ending in CR LF: the banner, the three counters, the identifiers,
// the system, the computer's name, the motherboard, then "Disks:" and the
// brief disk report.
QString GetComputerSummaryShort(const sRunCounters& counters);
// Lines joined by CR LF: processor and cores, RAM, computer, identifiers,
// user, program file, system, motherboard, language, the full disk report
// under "Disks" and the short summary under "Computer Summary".
QString GetComputerSummary(const sRunCounters& counters);
