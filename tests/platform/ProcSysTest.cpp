#include "platform/ProcSys.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

void Put(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

TEST(ProcSys, CpuLists)
{
    const struct { const char* text; std::vector<int> cpus; } rows[] = {
        {"0-3,5\n", {0, 1, 2, 3, 5}}, {"7", {7}},     {"2,0-1,1", {0, 1, 2}}, {"", {}},
        {"3-1", {}},                  {"a", {}},      {"0-", {}},             {"0-99999", {}},
        {"-1", {}},                   {"1-2-3", {}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ParseCpuList(QByteArray(r.text)), r.cpus) << r.text;
}

// Two packages of two cores of two threads; an L1 data cache per core, an
// L3 per package; two NUMA nodes.
TEST(ProcSys, LogicalProcessorsOfATopology)
{
    QTemporaryDir sys;
    const QString cpu = sys.filePath(QStringLiteral("cpu"));
    const QString node = sys.filePath(QStringLiteral("node"));
    Put(cpu + QStringLiteral("/online"), "0-7\n");
    for (int n = 0; n < 8; ++n) {
        const QString c = cpu + QStringLiteral("/cpu") + QString::number(n);
        const int core = n / 2;
        const int package = n / 4;
        Put(c + QStringLiteral("/topology/core_cpus_list"), QByteArray::number(core * 2) + '-' + QByteArray::number(core * 2 + 1));
        Put(c + QStringLiteral("/topology/package_cpus_list"),
            QByteArray::number(package * 4) + '-' + QByteArray::number(package * 4 + 3));
        Put(c + QStringLiteral("/cache/index0/level"), "1\n");
        Put(c + QStringLiteral("/cache/index0/type"), "Data\n");
        Put(c + QStringLiteral("/cache/index0/size"), "48K\n");
        Put(c + QStringLiteral("/cache/index0/coherency_line_size"), "64\n");
        Put(c + QStringLiteral("/cache/index0/ways_of_associativity"), "12\n");
        Put(c + QStringLiteral("/cache/index0/shared_cpu_list"),
            QByteArray::number(core * 2) + ',' + QByteArray::number(core * 2 + 1));
        Put(c + QStringLiteral("/cache/index3/level"), "3\n");
        Put(c + QStringLiteral("/cache/index3/type"), "Unified\n");
        Put(c + QStringLiteral("/cache/index3/size"), "16M\n");
        Put(c + QStringLiteral("/cache/index3/shared_cpu_list"),
            QByteArray::number(package * 4) + '-' + QByteArray::number(package * 4 + 3));
    }
    Put(node + QStringLiteral("/node0/cpulist"), "0-3\n");
    Put(node + QStringLiteral("/node1/cpulist"), "4-7\n");
    Put(node + QStringLiteral("/possible"), "0-1\n"); // not a node

    const auto records = LogicalProcessorRecords(cpu, node);
    int cores = 0, l1 = 0, l3 = 0, packages = 0, nodes = 0;
    std::uint64_t coreMasks = 0;
    for (const SYSTEM_LOGICAL_PROCESSOR_INFORMATION& r : records) {
        switch (r.Relationship) {
        case RelationProcessorCore:
            ++cores;
            EXPECT_EQ(r.ProcessorCore.Flags, 1);
            EXPECT_EQ(__builtin_popcountll(r.ProcessorMask), 2);
            coreMasks |= r.ProcessorMask;
            break;
        case RelationCache:
            if (r.Cache.Level == 1) {
                ++l1;
                EXPECT_EQ(r.Cache.Type, CacheData);
                EXPECT_EQ(r.Cache.Size, 48u * 1024);
                EXPECT_EQ(r.Cache.LineSize, 64);
                EXPECT_EQ(r.Cache.Associativity, 12);
            } else {
                ++l3;
                EXPECT_EQ(r.Cache.Type, CacheUnified);
                EXPECT_EQ(r.Cache.Size, 16u * 1024 * 1024);
                EXPECT_TRUE(r.ProcessorMask == 0x0F || r.ProcessorMask == 0xF0);
            }
            break;
        case RelationProcessorPackage:
            ++packages;
            EXPECT_TRUE(r.ProcessorMask == 0x0F || r.ProcessorMask == 0xF0);
            break;
        case RelationNumaNode:
            EXPECT_EQ(r.ProcessorMask, nodes == 0 ? 0x0Fu : 0xF0u);
            EXPECT_EQ(r.NumaNode.NodeNumber, std::uint32_t(nodes));
            ++nodes;
            break;
        }
    }
    EXPECT_EQ(cores, 4);
    EXPECT_EQ(coreMasks, 0xFFu);
    EXPECT_EQ(l1, 4);
    EXPECT_EQ(l3, 2);
    EXPECT_EQ(packages, 2);
    EXPECT_EQ(nodes, 2);

    // Without topology: a core per processor, one package, one node.
    QTemporaryDir bare;
    Put(bare.filePath(QStringLiteral("online")), "0-2\n");
    const auto plain = LogicalProcessorRecords(bare.path(), bare.filePath(QStringLiteral("none")));
    ASSERT_EQ(plain.size(), 5u);
    EXPECT_EQ(plain[0].Relationship, RelationProcessorCore);
    EXPECT_EQ(plain[0].ProcessorMask, 1u);
    EXPECT_EQ(plain[0].ProcessorCore.Flags, 0);
    EXPECT_EQ(plain[3].Relationship, RelationProcessorPackage);
    EXPECT_EQ(plain[3].ProcessorMask, 7u);
    EXPECT_EQ(plain[4].Relationship, RelationNumaNode);
    EXPECT_EQ(plain[4].ProcessorMask, 7u);
}

TEST(ProcSys, MemoryTexts)
{
    const QByteArray status = "Name:\tx\nVmHWM:\t  2048 kB\nVmRSS:\t  1024 kB\nRssAnon:\t 300 kB\nVmSwap:\t 12 kB\n";
    // A command name with blanks and parentheses must not shift the fields.
    const QByteArray stat = "42 (a) b (c) S 1 42 42 0 -1 4194560 700 0 5 0 1 2 3 4 20 0 1 0 100 1000 250";
    PROCESS_MEMORY_COUNTERS_EX counters;
    counters.cb = sizeof counters;
    ASSERT_TRUE(ParseProcessMemory(status, stat, counters));
    EXPECT_EQ(counters.cb, sizeof counters);
    EXPECT_EQ(counters.WorkingSetSize, 1024u * 1024);
    EXPECT_EQ(counters.PeakWorkingSetSize, 2048u * 1024);
    EXPECT_EQ(counters.PrivateUsage, 312u * 1024);
    EXPECT_EQ(counters.PagefileUsage, 312u * 1024);
    EXPECT_EQ(counters.PageFaultCount, 705u);
    EXPECT_FALSE(ParseProcessMemory("Name:\tx\n", stat, counters));

    const QByteArray meminfo = "MemTotal:       16000000 kB\nMemFree: 1000 kB\nMemAvailable:    8000000 kB\n"
                               "Buffers: 400 kB\nCached: 4000 kB\nSReclaimable: 800 kB\nSUnreclaim: 400 kB\n"
                               "CommitLimit: 9000000 kB\nCommitted_AS: 5000000 kB\n";
    PERFORMANCE_INFORMATION info;
    ASSERT_TRUE(ParsePerformance(meminfo, 4096, info));
    EXPECT_EQ(info.PhysicalTotal, 4000000u);
    EXPECT_EQ(info.PhysicalAvailable, 2000000u);
    EXPECT_EQ(info.CommitTotal, 1250000u);
    EXPECT_EQ(info.CommitPeak, 1250000u);
    EXPECT_EQ(info.CommitLimit, 2250000u);
    EXPECT_EQ(info.SystemCache, 1100u);
    EXPECT_EQ(info.KernelPaged, 200u);
    EXPECT_EQ(info.KernelNonpaged, 100u);
    EXPECT_EQ(info.KernelTotal, 300u);
    EXPECT_EQ(info.PageSize, 4096u);
    EXPECT_FALSE(ParsePerformance("MemFree: 1 kB\n", 4096, info));
    EXPECT_FALSE(ParsePerformance(meminfo, 0, info));
}

TEST(ProcSys, FirmwareType)
{
    QTemporaryDir sys;
    FIRMWARE_TYPE type = FirmwareTypeUnknown;
    EXPECT_FALSE(FirmwareTypeOf(sys.filePath(QStringLiteral("missing")), &type));
    ASSERT_TRUE(QDir().mkpath(sys.filePath(QStringLiteral("firmware/acpi"))));
    EXPECT_TRUE(FirmwareTypeOf(sys.filePath(QStringLiteral("firmware")), &type));
    EXPECT_EQ(type, FirmwareTypeBios);
    ASSERT_TRUE(QDir().mkpath(sys.filePath(QStringLiteral("firmware/efi"))));
    EXPECT_TRUE(FirmwareTypeOf(sys.filePath(QStringLiteral("firmware")), &type));
    EXPECT_EQ(type, FirmwareTypeUefi);
}

} // namespace
