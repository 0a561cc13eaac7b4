#include "platform/MachineFacts.h"

#include <gtest/gtest.h>

#include <QFile>

#include "common/SysTree.h"
#include "platform/ProcSys.h"
#include "platform/WinError.h"

namespace {

using testutil::TSysTree;

TEST(MachineFacts, ProcessorClockFromCpufreqOrCpuinfo)
{
    TSysTree tree;
    const QString cpufreq = QStringLiteral("/sys/devices/system/cpu/cpu0/cpufreq/");
    tree.Write(QStringLiteral("/proc/cpuinfo"),
               "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t:   Intel(R) Core(TM) i7-7700 CPU @ 3.60GHz\n"
               "cpu MHz\t\t: 899.971\nflags\t\t: fpu vme sse sse2 ssse3\n\nprocessor\t: 1\nmodel name\t: second\n");
    tree.Write(cpufreq + QStringLiteral("base_frequency"), "3600000\n");
    tree.Write(cpufreq + QStringLiteral("cpuinfo_max_freq"), "4200000\n");
    sProcessorFacts facts = ReadProcessorFacts(tree.Root());
    EXPECT_EQ(facts.name, QStringLiteral("Intel(R) Core(TM) i7-7700 CPU @ 3.60GHz"));
    EXPECT_EQ(facts.mhz, 3600u);
    EXPECT_TRUE(facts.sse2);

    QFile::remove(tree.Root() + cpufreq + QStringLiteral("base_frequency"));
    EXPECT_EQ(ReadProcessorFacts(tree.Root()).mhz, 4200u);
    QFile::remove(tree.Root() + cpufreq + QStringLiteral("cpuinfo_max_freq"));
    EXPECT_EQ(ReadProcessorFacts(tree.Root()).mhz, 900u); // the current clock, rounded

    tree.Write(QStringLiteral("/proc/cpuinfo"), "processor\t: 0\nflags\t\t: fpu sse2x sse\n");
    facts = ReadProcessorFacts(tree.Root());
    EXPECT_EQ(facts.name, QString());
    EXPECT_EQ(facts.mhz, 0u);
    EXPECT_FALSE(facts.sse2);
}

TEST(MachineFacts, DmiFolderAndAttributes)
{
    TSysTree tree;
    QString value = QStringLiteral("kept");
    EXPECT_EQ(DmiFolderState(tree.Root()), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(ReadDmiAttribute(tree.Root(), QStringLiteral("board_name"), value), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(value, QStringLiteral("kept"));

    tree.Write(QStringLiteral("/sys/class/dmi/id/board_name"), "Board 1\n");
    tree.Write(QStringLiteral("/sys/class/dmi/id/board_version"), "Rev 1.0\n\n");
    tree.Folder(QStringLiteral("/sys/class/dmi/id/board_serial")); // stands for a file that cannot be read
    EXPECT_EQ(DmiFolderState(tree.Root()), ERROR_SUCCESS);
    EXPECT_EQ(ReadDmiAttribute(tree.Root(), QStringLiteral("board_name"), value), ERROR_SUCCESS);
    EXPECT_EQ(value, QStringLiteral("Board 1"));
    EXPECT_EQ(ReadDmiAttribute(tree.Root(), QStringLiteral("board_version"), value), ERROR_SUCCESS);
    EXPECT_EQ(value, QStringLiteral("Rev 1.0\n")); // one line break is the kernel's
    EXPECT_NE(ReadDmiAttribute(tree.Root(), QStringLiteral("board_serial"), value), ERROR_SUCCESS);

    TSysTree broken;
    broken.Write(QStringLiteral("/sys/class/dmi/id"), "a file where the folder belongs");
    const int state = DmiFolderState(broken.Root());
    EXPECT_NE(state, ERROR_SUCCESS);
    EXPECT_NE(state, ERROR_PATH_NOT_FOUND);
}

TEST(MachineFacts, FirstPhysicalAdapter)
{
    TSysTree tree;
    EXPECT_EQ(FirstPhysicalAdapterAddress(tree.Root()), 0u);
    const auto adapter = [&](const char* name, int index, const char* address, bool physical) {
        const QString folder = QStringLiteral("/sys/devices/net/") + QLatin1String(name);
        tree.Write(folder + QStringLiteral("/ifindex"), QByteArray::number(index) + '\n');
        tree.Write(folder + QStringLiteral("/address"), QByteArray(address) + '\n');
        if (physical) {
            tree.Folder(QStringLiteral("/sys/devices/pci/") + QLatin1String(name));
            tree.Link(folder + QStringLiteral("/device"), QStringLiteral("../../pci/") + QLatin1String(name));
        }
        tree.Link(QStringLiteral("/sys/class/net/") + QLatin1String(name), QStringLiteral("../../devices/net/") + QLatin1String(name));
    };
    adapter("lo", 1, "00:00:00:00:00:00", false);
    adapter("docker0", 2, "02:42:ac:11:00:01", false);
    adapter("wlp3s0", 4, "a0:b1:c2:d3:e4:f5", true);
    adapter("enp0s31f6", 3, "00:1a:2b:3c:4d:5e", true);
    adapter("broken", 0, "zz:1a:2b:3c:4d:5e", true);
    EXPECT_EQ(FirstPhysicalAdapterAddress(tree.Root()), 0x001A2B3C4D5Eu);
}

TEST(MachineFacts, OsReleaseAndTheLiveMachine)
{
    TSysTree tree;
    EXPECT_EQ(OsReleaseField(tree.Root(), "PRETTY_NAME"), QString());
    tree.Write(QStringLiteral("/usr/lib/os-release"), "PRETTY_NAME=\"Fallback\"\n");
    EXPECT_EQ(OsReleaseField(tree.Root(), "PRETTY_NAME"), QStringLiteral("Fallback"));
    tree.Write(QStringLiteral("/etc/os-release"), "NAME=Debian\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                                                  "VARIANT='Workstation Edition'\n");
    EXPECT_EQ(OsReleaseField(tree.Root(), "PRETTY_NAME"), QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
    EXPECT_EQ(OsReleaseField(tree.Root(), "VARIANT"), QStringLiteral("Workstation Edition"));
    EXPECT_EQ(OsReleaseField(tree.Root(), "NAME"), QStringLiteral("Debian"));
    EXPECT_EQ(OsReleaseField(tree.Root(), "VERSION_ID"), QString());

    EXPECT_FALSE(GetHostName().isEmpty());
    EXPECT_FALSE(GetKernelRelease().isEmpty());
}

TEST(MachineFacts, GlobalMemoryStatus)
{
    const QByteArray meminfo = "MemTotal:       16000000 kB\nMemFree:         1000000 kB\nMemAvailable:    4000000 kB\n"
                               "Cached:          2000000 kB\nSwapTotal:       2000000 kB\nSwapFree:        1500000 kB\n";
    MEMORYSTATUSEX memory;
    ASSERT_TRUE(ParseMemoryStatus(meminfo, "VmSize:     1024 kB\n", memory));
    EXPECT_EQ(memory.dwLength, sizeof(MEMORYSTATUSEX));
    EXPECT_EQ(memory.ullTotalPhys, 16000000ull * 1024);
    EXPECT_EQ(memory.ullAvailPhys, 4000000ull * 1024);
    EXPECT_EQ(memory.dwMemoryLoad, 75u);
    EXPECT_EQ(memory.ullTotalPageFile, 18000000ull * 1024);
    EXPECT_EQ(memory.ullAvailPageFile, 5500000ull * 1024);
    EXPECT_EQ(memory.ullTotalVirtual - memory.ullAvailVirtual, 1024ull * 1024);

    // An old kernel without MemAvailable: free and cached.
    ASSERT_TRUE(ParseMemoryStatus("MemTotal: 1000 kB\nMemFree: 100 kB\nCached: 200 kB\n", "", memory));
    EXPECT_EQ(memory.ullAvailPhys, 300ull * 1024);
    EXPECT_EQ(memory.dwMemoryLoad, 70u);
    EXPECT_FALSE(ParseMemoryStatus("MemFree: 100 kB\n", "", memory));

    ASSERT_TRUE(GlobalMemoryStatusEx(memory));
    EXPECT_GT(memory.ullTotalPhys, 0u);
    EXPECT_LE(memory.ullAvailPhys, memory.ullTotalPhys);
    EXPECT_GE(GetNumberOfProcessors(), 1u);
}

} // namespace
