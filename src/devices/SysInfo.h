#pragma once

// What the program tells about the machine and itself: memory figures, the
// version banner, the system's description, the process width and the
// interface language (the user's account is in platform/UserAccount.h). The
// unit's other parts (volumes and devices, the processor and computer name,
// hardware queries, machine identifiers, computer summaries) have headers of
// their own, which this one includes. Every function asks the system when it is called;
// only a few texts are cached. Log entries carry the source file
// "SysInfo.cpp".
//
// Thread safety: every function may run on any thread; cached texts are kept
// behind a lock.

#include <QString>

#include "devices/SysInfoHardware.h"
#include "devices/SysInfoIds.h"
#include "devices/SysInfoMachine.h"
#include "devices/SysInfoSummary.h"
#include "devices/SysInfoVolumes.h"
#include "platform/ProcSys.h"

// The folder the unit's readers take for "/" (for /proc, /sys, /run/udev,
// /dev/disk, /etc): empty for the running system. Tests set a tree of their
// own and put the previous folder back; the setter returns it.
QString SysInfoRoot();
QString SetSysInfoRoot(const QString& folder);

// The memory figures, one line each, as "name=", tabs, the value and " kB"
// (" %" for the load), then CR LF: five lines of the performance counters
// (commit total, limit and peak, physical total and available), five of the
// global memory status (load, physical, page file) and two of the process
// (private usage, working set, each with its peak). Empty, with a Warning,
// when the performance counters cannot be read; the ten first lines alone,
// with a Warning, when the process's counters cannot.
QString GetMemorySnapshot();
// The same from figures handed in: performanceCode and processCode are the
// results of DynGetPerformanceInfo and DynGetProcessMemoryInfo.
QString MemorySnapshotText(int performanceCode, const PERFORMANCE_INFORMATION& performance,
                           const MEMORYSTATUSEX& memory, int processCode, const PROCESS_MEMORY_COUNTERS_EX& process);

// The parts below joined by separator: "Quenlowe" when nameKind is 2, "VRX"
// when it is 1 (no name otherwise); "v" and the version; "INNO" when bit 0
// of flags is set (the other bits are ignored); with withBits the width of
// the running process, "x64" with upperCase, else "(64 bits)". The two
// integers after the separator are ignored.
QString GetVersionBanner(int nameKind, bool upperCase, const QString& separator, int unused1, int unused2, int flags,
                         bool withBits);

// Width of the running process in bits: 64 for this build. (The 32-bit
// program on Windows reported 64 when emulated, 32 without emulation and 0
// when it could not tell.)
int GetProcessBits();

// The user's interface language with Windows language numbers: the text
// "0x" + primary id + " 0x" + sublanguage id, two or more upper-case
// hexadecimal digits each ("0x07 0x03" for de_AT); primary and sub receive
// the numbers when given. The language is the first of $LANGUAGE, $LC_ALL,
// $LC_MESSAGES and $LANG that is set (the C and POSIX locales are en_US).
QString GetUILanguageText(int* primary, int* sub);
// The same from a locale name such as "de_AT.UTF-8" or "pt"; unknown
// languages give English (9).
int PrimaryLanguageIdOf(const QString& localeName);
// The Windows sublanguage of the locale's country for its language ("de_AT"
// gives 3); 1, the language's default, without a country or for one
// Windows does not name.
int SubLanguageIdOf(const QString& localeName);

// The system as Windows' description had it: the distribution's name
// (PRETTY_NAME of os-release, "Linux" without one) + "|" + the kernel
// release + "|" + the distribution's VARIANT + "|" + "|" + the process
// width + " bits".
QString GetWindowsDescription();
