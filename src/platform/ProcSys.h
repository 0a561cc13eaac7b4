#pragma once

// The system queries the program knows from Windows (process memory
// counters, performance information, logical processors, firmware type),
// answered from /proc and /sys into the Windows records. Sizes are bytes in
// the memory counters and pages in the performance information, as on
// Windows. The parsers take the texts or folders they read, so they can be
// given other ones.
//
// Thread safety: no shared state; any thread.

#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QString>

struct PROCESS_MEMORY_COUNTERS_EX
{
    std::uint32_t cb = 0;
    std::uint32_t PageFaultCount = 0;
    std::uint64_t PeakWorkingSetSize = 0;
    std::uint64_t WorkingSetSize = 0;
    std::uint64_t QuotaPeakPagedPoolUsage = 0;
    std::uint64_t QuotaPagedPoolUsage = 0;
    std::uint64_t QuotaPeakNonPagedPoolUsage = 0;
    std::uint64_t QuotaNonPagedPoolUsage = 0;
    std::uint64_t PagefileUsage = 0;
    std::uint64_t PeakPagefileUsage = 0;
    std::uint64_t PrivateUsage = 0;
};

struct PERFORMANCE_INFORMATION
{
    std::uint32_t cb = 0;
    std::uint64_t CommitTotal = 0;
    std::uint64_t CommitLimit = 0;
    std::uint64_t CommitPeak = 0;
    std::uint64_t PhysicalTotal = 0;
    std::uint64_t PhysicalAvailable = 0;
    std::uint64_t SystemCache = 0;
    std::uint64_t KernelTotal = 0;
    std::uint64_t KernelPaged = 0;
    std::uint64_t KernelNonpaged = 0;
    std::uint64_t PageSize = 0;
    std::uint32_t HandleCount = 0;
    std::uint32_t ProcessCount = 0;
    std::uint32_t ThreadCount = 0;
};

// Memory of the machine in bytes. The page file is the commit room: RAM and
// swap together.
struct MEMORYSTATUSEX
{
    std::uint32_t dwLength = sizeof(MEMORYSTATUSEX);
    std::uint32_t dwMemoryLoad = 0; // percent of the RAM in use
    std::uint64_t ullTotalPhys = 0;
    std::uint64_t ullAvailPhys = 0;
    std::uint64_t ullTotalPageFile = 0;
    std::uint64_t ullAvailPageFile = 0;
    std::uint64_t ullTotalVirtual = 0;
    std::uint64_t ullAvailVirtual = 0;
    std::uint64_t ullAvailExtendedVirtual = 0;
};

enum LOGICAL_PROCESSOR_RELATIONSHIP : std::uint32_t
{
    RelationProcessorCore = 0,
    RelationNumaNode = 1,
    RelationCache = 2,
    RelationProcessorPackage = 3,
};

enum PROCESSOR_CACHE_TYPE : std::uint32_t
{
    CacheUnified = 0,
    CacheInstruction = 1,
    CacheData = 2,
    CacheTrace = 3,
};

struct CACHE_DESCRIPTOR
{
    std::uint8_t Level;
    std::uint8_t Associativity; // 0xFF: fully associative
    std::uint16_t LineSize;
    std::uint32_t Size;
    PROCESSOR_CACHE_TYPE Type;
};

struct SYSTEM_LOGICAL_PROCESSOR_INFORMATION
{
    std::uint64_t ProcessorMask; // bit n: logical processor n (the first 64)
    LOGICAL_PROCESSOR_RELATIONSHIP Relationship;
    union {
        struct
        {
            std::uint8_t Flags; // 1: the core runs more than one logical processor
        } ProcessorCore;
        struct
        {
            std::uint32_t NodeNumber;
        } NumaNode;
        CACHE_DESCRIPTOR Cache;
        std::uint64_t Reserved[2];
    };
};

enum FIRMWARE_TYPE : std::uint32_t
{
    FirmwareTypeUnknown = 0,
    FirmwareTypeBios = 1,
    FirmwareTypeUefi = 2,
};

// /proc/self/status and /proc/self/stat. False with the last error when they
// cannot be read, or ERROR_INSUFFICIENT_BUFFER when cb is below the record's size.
bool GetProcessMemoryInfo(PROCESS_MEMORY_COUNTERS_EX& counters, std::uint32_t cb);
// From the two texts: the working set and its peak (VmRSS, VmHWM); the
// private usage, also as the page-file usage and its peak, is the process's
// anonymous memory in RAM and in swap (RssAnon + VmSwap); page faults are
// the minor and major faults. False when the texts lack VmRSS.
bool ParseProcessMemory(const QByteArray& status, const QByteArray& stat, PROCESS_MEMORY_COUNTERS_EX& counters);

// /proc/meminfo, /proc/sys/fs/file-nr, /proc/loadavg and the process folders of /proc.
bool GetPerformanceInfo(PERFORMANCE_INFORMATION& info, std::uint32_t cb);
// From meminfo (in pages of pageSize bytes): commit total and peak
// (Committed_AS), commit limit, physical total and available, system cache
// (Cached + Buffers), kernel paged (SReclaimable), non-paged (SUnreclaim)
// and their total. False when MemTotal is missing or pageSize is 0.
bool ParsePerformance(const QByteArray& meminfo, std::uint64_t pageSize, PERFORMANCE_INFORMATION& info);

// /proc/meminfo and the process's virtual size (/proc/self/status). False
// with the last error when meminfo cannot be read or lacks MemTotal.
bool GlobalMemoryStatusEx(MEMORYSTATUSEX& status);
// From the texts: RAM total and available (MemAvailable, else MemFree and
// Cached), the page file as RAM + SwapTotal and available RAM + SwapFree, the
// load as the share of RAM not available; the virtual room is the 128 TiB of
// a 64-bit process less its virtual size (VmSize of status).
bool ParseMemoryStatus(const QByteArray& meminfo, const QByteArray& status, MEMORYSTATUSEX& memory);

// dwNumberOfProcessors of GetSystemInfo: the processors online, at least 1.
std::uint32_t GetNumberOfProcessors();

// Windows' two-call protocol: with a buffer too small (or null), false with
// ERROR_INSUFFICIENT_BUFFER and *length set to the bytes needed; otherwise
// the records are copied, *length set to their size and the result is true.
bool GetLogicalProcessorInformation(SYSTEM_LOGICAL_PROCESSOR_INFORMATION* buffer, std::uint32_t* length);
// The records of a CPU folder like /sys/devices/system/cpu and a NUMA folder
// like /sys/devices/system/node: one per core, cache, package and node. A
// folder without topology gives one core per online processor in one
// package and one node.
std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> LogicalProcessorRecords(const QString& cpuFolder,
                                                                          const QString& nodeFolder);
// "0-3,5,8-9" as the list of numbers; empty for a malformed text.
std::vector<int> ParseCpuList(const QByteArray& text);

// UEFI when the firmware folder (/sys/firmware) has "efi", else BIOS; false
// when the folder is missing.
bool GetFirmwareType(FIRMWARE_TYPE* type);
bool FirmwareTypeOf(const QString& firmwareFolder, FIRMWARE_TYPE* type);
