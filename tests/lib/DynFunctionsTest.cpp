#include "lib/LibGenDynFunctions.h"

#include <cstdlib>

#include <unistd.h>

#include <gtest/gtest.h>

#include <QFileInfo>

TEST(DynFunctions, ScaleFactorAndFirmware)
{
    EXPECT_EQ(DynGetScaleFactorForDevice(), 100); // Qt scales; the program never scales twice
    const int firmware = DynGetFirmwareType();
    if (QFileInfo(QStringLiteral("/sys/firmware")).isDir()) {
        EXPECT_EQ(firmware, QFileInfo(QStringLiteral("/sys/firmware/efi")).isDir() ? 2 : 1);
    } else {
        EXPECT_EQ(firmware, -1);
    }
}

TEST(DynFunctions, MemoryFiguresOfThisProcessAndTheSystem)
{
    PROCESS_MEMORY_COUNTERS_EX counters;
    ASSERT_EQ(DynGetProcessMemoryInfo(counters), 0);
    EXPECT_EQ(counters.cb, sizeof counters);
    EXPECT_GT(counters.WorkingSetSize, 0u);
    EXPECT_GE(counters.PeakWorkingSetSize, counters.WorkingSetSize);
    EXPECT_GT(counters.PrivateUsage, 0u);

    PERFORMANCE_INFORMATION info;
    ASSERT_EQ(DynGetPerformanceInfo(info), 0);
    EXPECT_EQ(info.cb, sizeof info);
    EXPECT_EQ(info.PageSize, std::uint64_t(::sysconf(_SC_PAGESIZE)));
    EXPECT_GT(info.PhysicalTotal, 0u);
    EXPECT_LE(info.PhysicalAvailable, info.PhysicalTotal);
    EXPECT_GE(info.ProcessCount, 1u);
    EXPECT_GE(info.ThreadCount, 1u);
}

TEST(DynFunctions, LogicalProcessorsIntoABufferOfTheAskedLength)
{
    SYSTEM_LOGICAL_PROCESSOR_INFORMATION* buffer = nullptr;
    std::uint32_t length = 0;
    ASSERT_EQ(DynGetLogicalProcessorInformation(&buffer, &length), 0);
    ASSERT_NE(buffer, nullptr);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(length % sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION), 0u);
    const std::size_t count = length / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION);
    std::uint64_t logical = 0;
    int cores = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (buffer[i].Relationship != RelationProcessorCore)
            continue;
        ++cores;
        EXPECT_EQ(logical & buffer[i].ProcessorMask, 0u); // a processor belongs to one core
        logical |= buffer[i].ProcessorMask;
    }
    EXPECT_GE(cores, 1);
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    if (online < 64) {
        EXPECT_EQ(__builtin_popcountll(logical), online);
    }

    // A buffer already large enough is used as it is.
    SYSTEM_LOGICAL_PROCESSOR_INFORMATION* same = buffer;
    EXPECT_EQ(DynGetLogicalProcessorInformation(&buffer, &length), 0);
    EXPECT_EQ(buffer, same);
    std::free(buffer);
}
