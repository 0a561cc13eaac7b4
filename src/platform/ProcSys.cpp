#include "platform/ProcSys.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/BoundedRead.h"
#include "platform/WinError.h"

namespace {

constexpr qint64 kMaxProcText = 1024 * 1024;
constexpr int kMaxCpus = 8192; // bounds a list read from a file

// The text of a small /proc or /sys file; empty when it cannot be read.
QByteArray ReadText(const QString& path, bool* ok = nullptr)
{
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    if (ok != nullptr)
        *ok = opened;
    return opened ? ReadAtMost(file, kMaxProcText) : QByteArray();
}

// The number after "key:" on its line, or -1.
qint64 FieldValue(const QByteArray& text, const char* key)
{
    const QByteArray wanted = QByteArray(key) + ':';
    for (const QByteArray& line : text.split('\n')) {
        if (!line.startsWith(wanted))
            continue;
        const QList<QByteArray> words = line.mid(wanted.size()).simplified().split(' ');
        bool ok = false;
        const qint64 value = words.isEmpty() ? -1 : words.front().toLongLong(&ok);
        return ok && value >= 0 ? value : -1;
    }
    return -1;
}

std::uint64_t Kilobytes(const QByteArray& text, const char* key)
{
    const qint64 value = FieldValue(text, key);
    return value < 0 ? 0 : std::uint64_t(value) * 1024;
}

std::uint64_t MaskOf(const std::vector<int>& cpus)
{
    std::uint64_t mask = 0;
    for (int cpu : cpus)
        if (cpu >= 0 && cpu < 64)
            mask |= std::uint64_t(1) << cpu;
    return mask;
}

std::uint32_t CacheSize(const QByteArray& text)
{
    QByteArray t = text.trimmed();
    std::uint64_t unit = 1;
    if (t.endsWith('K'))
        unit = 1024;
    else if (t.endsWith('M'))
        unit = 1024 * 1024;
    else if (t.endsWith('G'))
        unit = 1024 * 1024 * 1024;
    if (unit != 1)
        t.chop(1);
    bool ok = false;
    const std::uint64_t value = t.toULongLong(&ok) * unit;
    return ok ? std::uint32_t(std::min<std::uint64_t>(value, 0xFFFFFFFFu)) : 0;
}

int SmallNumber(const QByteArray& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok && value >= 0 ? value : 0;
}

// Numbered entries of a folder, such as cpu0 ... or node0 ..., in order.
std::vector<int> NumberedEntries(const QString& folder, const QString& prefix)
{
    std::vector<int> numbers;
    const QStringList names = QDir(folder).entryList({prefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool ok = false;
        const int n = name.mid(prefix.size()).toInt(&ok);
        if (ok && n >= 0 && n < kMaxCpus && name.mid(prefix.size()) == QString::number(n))
            numbers.push_back(n);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

SYSTEM_LOGICAL_PROCESSOR_INFORMATION Record(LOGICAL_PROCESSOR_RELATIONSHIP relationship, std::uint64_t mask)
{
    SYSTEM_LOGICAL_PROCESSOR_INFORMATION record;
    std::memset(&record, 0, sizeof record);
    record.ProcessorMask = mask;
    record.Relationship = relationship;
    return record;
}

} // namespace

std::vector<int> ParseCpuList(const QByteArray& text)
{
    std::vector<int> cpus;
    const QByteArray trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return cpus;
    for (const QByteArray& part : trimmed.split(',')) {
        const QList<QByteArray> ends = part.split('-');
        bool okFirst = false;
        bool okLast = ends.size() == 1;
        const int first = ends.front().toInt(&okFirst);
        const int last = ends.size() == 2 ? ends.back().toInt(&okLast) : first;
        if (!okFirst || !okLast || ends.size() > 2 || first < 0 || last < first || last >= kMaxCpus)
            return {};
        for (int cpu = first; cpu <= last; ++cpu)
            cpus.push_back(cpu);
    }
    std::sort(cpus.begin(), cpus.end());
    cpus.erase(std::unique(cpus.begin(), cpus.end()), cpus.end());
    return cpus;
}

bool ParseProcessMemory(const QByteArray& status, const QByteArray& stat, PROCESS_MEMORY_COUNTERS_EX& counters)
{
    if (FieldValue(status, "VmRSS") < 0)
        return false;
    const std::uint32_t cb = counters.cb;
    counters = PROCESS_MEMORY_COUNTERS_EX{};
    counters.cb = cb;
    counters.WorkingSetSize = Kilobytes(status, "VmRSS");
    counters.PeakWorkingSetSize = std::max(Kilobytes(status, "VmHWM"), counters.WorkingSetSize);
    counters.PrivateUsage = Kilobytes(status, "RssAnon") + Kilobytes(status, "VmSwap");
    counters.PagefileUsage = counters.PrivateUsage;
    counters.PeakPagefileUsage = counters.PrivateUsage;
    // The fields after the command name, which may itself hold blanks and parentheses.
    const qsizetype close = stat.lastIndexOf(')');
    if (close >= 0) {
        const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
        // state ppid pgrp session tty tpgid flags minflt cminflt majflt ...
        if (fields.size() > 9) {
            const std::uint64_t faults = fields[7].toULongLong() + fields[9].toULongLong();
            counters.PageFaultCount = std::uint32_t(std::min<std::uint64_t>(faults, 0xFFFFFFFFu));
        }
    }
    return true;
}

bool GetProcessMemoryInfo(PROCESS_MEMORY_COUNTERS_EX& counters, std::uint32_t cb)
{
    if (cb < sizeof(PROCESS_MEMORY_COUNTERS_EX)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    bool ok = false;
    const QByteArray status = ReadText(QStringLiteral("/proc/self/status"), &ok);
    if (!ok) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    counters.cb = cb;
    if (!ParseProcessMemory(status, ReadText(QStringLiteral("/proc/self/stat")), counters)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool ParsePerformance(const QByteArray& meminfo, std::uint64_t pageSize, PERFORMANCE_INFORMATION& info)
{
    if (pageSize == 0 || FieldValue(meminfo, "MemTotal") < 0)
        return false;
    const auto pages = [&](std::uint64_t bytes) { return bytes / pageSize; };
    info.CommitTotal = pages(Kilobytes(meminfo, "Committed_AS"));
    info.CommitPeak = info.CommitTotal; // Linux keeps no peak
    info.CommitLimit = pages(Kilobytes(meminfo, "CommitLimit"));
    info.PhysicalTotal = pages(Kilobytes(meminfo, "MemTotal"));
    const qint64 available = FieldValue(meminfo, "MemAvailable");
    info.PhysicalAvailable = available >= 0 ? pages(std::uint64_t(available) * 1024)
                                            : pages(Kilobytes(meminfo, "MemFree") + Kilobytes(meminfo, "Cached"));
    info.SystemCache = pages(Kilobytes(meminfo, "Cached") + Kilobytes(meminfo, "Buffers"));
    info.KernelPaged = pages(Kilobytes(meminfo, "SReclaimable"));
    info.KernelNonpaged = pages(Kilobytes(meminfo, "SUnreclaim"));
    info.KernelTotal = info.KernelPaged + info.KernelNonpaged;
    info.PageSize = pageSize;
    return true;
}

bool GetPerformanceInfo(PERFORMANCE_INFORMATION& info, std::uint32_t cb)
{
    if (cb < sizeof(PERFORMANCE_INFORMATION)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    bool ok = false;
    const QByteArray meminfo = ReadText(QStringLiteral("/proc/meminfo"), &ok);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    info = PERFORMANCE_INFORMATION{};
    info.cb = cb;
    if (!ok || !ParsePerformance(meminfo, pageSize > 0 ? std::uint64_t(pageSize) : 0, info)) {
        SetLastError(ok ? ERROR_NOT_SUPPORTED : ERROR_FILE_NOT_FOUND);
        return false;
    }
    // Open file handles of the system, then processes and threads.
    const QList<QByteArray> files = ReadText(QStringLiteral("/proc/sys/fs/file-nr")).simplified().split(' ');
    info.HandleCount = files.isEmpty() ? 0 : files.front().toUInt();
    const QList<QByteArray> load = ReadText(QStringLiteral("/proc/loadavg")).simplified().split(' ');
    if (load.size() > 3) {
        const QList<QByteArray> running = load[3].split('/');
        info.ThreadCount = running.size() == 2 ? running[1].toUInt() : 0;
    }
    std::uint32_t processes = 0;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        name.toUInt(&numeric);
        processes += numeric ? 1 : 0;
    }
    info.ProcessCount = processes;
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool ParseMemoryStatus(const QByteArray& meminfo, const QByteArray& status, MEMORYSTATUSEX& memory)
{
    if (FieldValue(meminfo, "MemTotal") < 0)
        return false;
    const std::uint32_t length = memory.dwLength;
    memory = MEMORYSTATUSEX{};
    memory.dwLength = length;
    memory.ullTotalPhys = Kilobytes(meminfo, "MemTotal");
    memory.ullAvailPhys = FieldValue(meminfo, "MemAvailable") >= 0
                              ? Kilobytes(meminfo, "MemAvailable")
                              : Kilobytes(meminfo, "MemFree") + Kilobytes(meminfo, "Cached");
    memory.ullAvailPhys = std::min(memory.ullAvailPhys, memory.ullTotalPhys);
    memory.ullTotalPageFile = memory.ullTotalPhys + Kilobytes(meminfo, "SwapTotal");
    memory.ullAvailPageFile = memory.ullAvailPhys + Kilobytes(meminfo, "SwapFree");
    if (memory.ullTotalPhys > 0)
        memory.dwMemoryLoad =
            std::uint32_t((memory.ullTotalPhys - memory.ullAvailPhys) * 100 / memory.ullTotalPhys);
    constexpr std::uint64_t kUserSpace = std::uint64_t(1) << 47;
    memory.ullTotalVirtual = kUserSpace;
    memory.ullAvailVirtual = kUserSpace - std::min(Kilobytes(status, "VmSize"), kUserSpace);
    return true;
}

bool GlobalMemoryStatusEx(MEMORYSTATUSEX& status)
{
    bool ok = false;
    const QByteArray meminfo = ReadText(QStringLiteral("/proc/meminfo"), &ok);
    if (!ok || !ParseMemoryStatus(meminfo, ReadText(QStringLiteral("/proc/self/status")), status)) {
        SetLastError(ok ? ERROR_NOT_SUPPORTED : ERROR_FILE_NOT_FOUND);
        return false;
    }
    SetLastError(ERROR_SUCCESS);
    return true;
}

std::uint32_t GetNumberOfProcessors()
{
    return std::uint32_t(std::clamp(::sysconf(_SC_NPROCESSORS_ONLN), 1L, long(kMaxCpus)));
}

std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> LogicalProcessorRecords(const QString& cpuFolder,
                                                                          const QString& nodeFolder)
{
    std::vector<int> online = ParseCpuList(ReadText(cpuFolder + QStringLiteral("/online")));
    if (online.empty())
        online = NumberedEntries(cpuFolder, QStringLiteral("cpu"));
    if (online.empty()) {
        const std::uint32_t count = GetNumberOfProcessors();
        for (int cpu = 0; cpu < int(count); ++cpu)
            online.push_back(cpu);
    }

    std::map<std::vector<int>, int> cores;     // threads of a core
    std::map<std::vector<int>, int> packages;  // processors of a package
    std::map<std::tuple<int, int, std::vector<int>>, CACHE_DESCRIPTOR> caches; // level, type, sharing processors
    const auto listOr = [](const QString& folder, const char* first, const char* second) {
        std::vector<int> cpus = ParseCpuList(ReadText(folder + QLatin1String(first)));
        return cpus.empty() ? ParseCpuList(ReadText(folder + QLatin1String(second))) : cpus;
    };
    for (int cpu : online) {
        const QString folder = cpuFolder + QStringLiteral("/cpu") + QString::number(cpu);
        std::vector<int> core = listOr(folder, "/topology/core_cpus_list", "/topology/thread_siblings_list");
        std::vector<int> package = listOr(folder, "/topology/package_cpus_list", "/topology/core_siblings_list");
        if (core.empty())
            core = {cpu};
        if (package.empty())
            package = online;
        cores.emplace(core, 0);
        packages.emplace(package, 0);
        for (int index : NumberedEntries(folder + QStringLiteral("/cache"), QStringLiteral("index"))) {
            const QString cache = folder + QStringLiteral("/cache/index") + QString::number(index);
            const QByteArray type = ReadText(cache + QStringLiteral("/type")).trimmed();
            CACHE_DESCRIPTOR d{};
            d.Level = std::uint8_t(std::min(SmallNumber(ReadText(cache + QStringLiteral("/level"))), 255));
            d.Type = type == "Data" ? CacheData : type == "Instruction" ? CacheInstruction : CacheUnified;
            d.Size = CacheSize(ReadText(cache + QStringLiteral("/size")));
            d.LineSize = std::uint16_t(
                std::min(SmallNumber(ReadText(cache + QStringLiteral("/coherency_line_size"))), 0xFFFF));
            d.Associativity = std::uint8_t(
                std::min(SmallNumber(ReadText(cache + QStringLiteral("/ways_of_associativity"))), 0xFF));
            std::vector<int> shared = ParseCpuList(ReadText(cache + QStringLiteral("/shared_cpu_list")));
            if (shared.empty())
                shared = {cpu};
            caches.emplace(std::make_tuple(int(d.Level), int(d.Type), shared), d);
        }
    }

    std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> records;
    for (const auto& [cpus, unused] : cores) {
        SYSTEM_LOGICAL_PROCESSOR_INFORMATION r = Record(RelationProcessorCore, MaskOf(cpus));
        r.ProcessorCore.Flags = cpus.size() > 1 ? 1 : 0;
        records.push_back(r);
    }
    for (const auto& [key, descriptor] : caches) {
        SYSTEM_LOGICAL_PROCESSOR_INFORMATION r = Record(RelationCache, MaskOf(std::get<2>(key)));
        r.Cache = descriptor;
        records.push_back(r);
    }
    for (const auto& [cpus, unused] : packages)
        records.push_back(Record(RelationProcessorPackage, MaskOf(cpus)));
    const std::vector<int> nodes = NumberedEntries(nodeFolder, QStringLiteral("node"));
    for (int node : nodes) {
        SYSTEM_LOGICAL_PROCESSOR_INFORMATION r = Record(
            RelationNumaNode,
            MaskOf(ParseCpuList(ReadText(nodeFolder + QStringLiteral("/node") + QString::number(node) + QStringLiteral("/cpulist")))));
        r.NumaNode.NodeNumber = std::uint32_t(node);
        records.push_back(r);
    }
    if (nodes.empty())
        records.push_back(Record(RelationNumaNode, MaskOf(online)));
    return records;
}

bool GetLogicalProcessorInformation(SYSTEM_LOGICAL_PROCESSOR_INFORMATION* buffer, std::uint32_t* length)
{
    if (length == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> records = LogicalProcessorRecords(
        QStringLiteral("/sys/devices/system/cpu"), QStringLiteral("/sys/devices/system/node"));
    const std::uint32_t needed = std::uint32_t(records.size() * sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION));
    if (buffer == nullptr || *length < needed) {
        *length = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    std::memcpy(buffer, records.data(), needed);
    *length = needed;
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool FirmwareTypeOf(const QString& firmwareFolder, FIRMWARE_TYPE* type)
{
    if (type == nullptr || !QFileInfo(firmwareFolder).isDir()) {
        SetLastError(type == nullptr ? ERROR_INVALID_PARAMETER : ERROR_NOT_SUPPORTED);
        return false;
    }
    *type = QFileInfo(firmwareFolder + QStringLiteral("/efi")).isDir() ? FirmwareTypeUefi : FirmwareTypeBios;
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool GetFirmwareType(FIRMWARE_TYPE* type)
{
    return FirmwareTypeOf(QStringLiteral("/sys/firmware"), type);
}
