#pragma once

// What the program tells about the machine and itself in its log: memory
// figures and the version banner. Safe on any thread; no shared state.

#include <QString>

// One line per figure, each "name=", a tab, the value and " kB" (" %" for the
// memory load), then CR LF: the machine's memory, swap and commit figures
// (/proc/meminfo) and the process's working set, data and virtual size with
// their peaks where the system keeps them (/proc/self/status). A source that
// cannot be read is logged as a warning and its lines are left out.
QString GetMemorySnapshot();

// The short product name, "v" and the version, then the tags, separated by
// separator: tag bit 0 adds the installer tag "INNO", bit 1 the architecture
// of the running process ("x64" with architectureFlag, else "(64 bits)").
// Only the short product name is made so far: kind and flag change nothing,
// and the two integers are ignored.
QString GetVersionBanner(int kind, bool flag, const QString& separator, int unused1, int unused2, int tagBits,
                         bool architectureFlag);
