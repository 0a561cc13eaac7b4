#pragma once

// The CPU time of the commands a benchmark runs beside the program (its
// peers), as the system counts it for ended child processes.

#include <sys/resource.h>

namespace benchutil {

// User and system time of every ended child of this process so far, in ms.
inline double ChildrenCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

} // namespace benchutil
