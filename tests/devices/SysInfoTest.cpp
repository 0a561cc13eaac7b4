#include "devices/SysInfo.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "common/LogCapture.h"
#include "common/SysTree.h"
#include "common/TestUtil.h"
#include "platform/MachineFacts.h"
#include "platform/UserAccount.h"

namespace {

using testutil::TSysTree;

TEST(SysInfo, MemorySnapshotLines)
{
    PERFORMANCE_INFORMATION performance;
    performance.PageSize = 4096;
    performance.CommitTotal = 1000000; // pages: 976 x 4096 kB, whole pages of kilobytes
    performance.CommitLimit = 2048;
    performance.CommitPeak = 1023;
    performance.PhysicalTotal = 4194304;
    performance.PhysicalAvailable = 1048576;
    MEMORYSTATUSEX memory;
    memory.dwMemoryLoad = 75;
    memory.ullTotalPhys = 16ull << 30;
    memory.ullAvailPhys = (4ull << 30) + 1023;
    memory.ullTotalPageFile = 18ull << 30;
    memory.ullAvailPageFile = 5ull << 30;
    PROCESS_MEMORY_COUNTERS_EX process;
    process.PrivateUsage = 200 * 1024;
    process.PeakPagefileUsage = 300 * 1024;
    process.WorkingSetSize = 100 * 1024 + 1023;
    process.PeakWorkingSetSize = 150 * 1024;
    const QString ten = QStringLiteral("CommitTotal=\t\t3997696 kB\r\n"
                                       "CommitLimit=\t\t8192 kB\r\n"
                                       "CommitPeak=\t\t\t0 kB\r\n"
                                       "PhysicalTotal=\t\t16777216 kB\r\n"
                                       "PhysicalAvailable=\t4194304 kB\r\n"
                                       "MemoryLoad=\t\t\t75 %\r\n"
                                       "TotalPhys=\t\t\t16777216 kB\r\n"
                                       "AvailPhys=\t\t\t4194304 kB\r\n"
                                       "TotalPageFile=\t\t18874368 kB\r\n"
                                       "AvailPageFile=\t\t5242880 kB\r\n");
    testutil::TLogCapture log;
    EXPECT_EQ(MemorySnapshotText(0, performance, memory, 0, process),
              ten + QStringLiteral("VirtualMemory.PrivateUsage=\t\t200 kB \tPeak=300 kB\r\n"
                                   "PhysicalMemory.WorkingSetSize=\t100 kB \tPeak=150 kB\r\n"));
    EXPECT_TRUE(log.EntriesOf(QStringLiteral("SysInfo.cpp")).empty());

    EXPECT_EQ(MemorySnapshotText(0, performance, memory, -1, process), ten);
    EXPECT_EQ(MemorySnapshotText(2, performance, memory, 0, process), QString());
    const auto entries = log.EntriesOf(QStringLiteral("SysInfo.cpp"));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].first.level, QStringLiteral("Warning"));
    EXPECT_EQ(entries[0].first.function, QStringLiteral("GetMemorySnapshot"));
    EXPECT_EQ(entries[0].first.description, QStringLiteral("Cannot access to function GetProcessMemoryInfo in Psapi.dll."));
    EXPECT_TRUE(entries[0].second.contains(QStringLiteral("Dump: [-1]")));
    EXPECT_EQ(entries[1].first.description, QStringLiteral("Cannot access to function GetPerformanceInfo in Psapi.dll."));
    EXPECT_TRUE(entries[1].second.contains(QStringLiteral("Dump: [2]")));

    // The running system: twelve lines of the same shape.
    const QString live = GetMemorySnapshot();
    ASSERT_TRUE(live.endsWith(QStringLiteral("\r\n")));
    const QStringList lines = live.chopped(2).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 12);
    static const QRegularExpression line(QStringLiteral("^[A-Za-z.]+=\t+\\d+ (kB|%)( \tPeak=\\d+ kB)?$"));
    for (const QString& l : lines)
        EXPECT_TRUE(line.match(l).hasMatch()) << l.toStdString();
    static const QRegularExpression ram(QStringLiteral("^\\d+ [KMGTP]?Bytes\\. / \\d+ [KMGTP]?Bytes\\.$"));
    EXPECT_TRUE(ram.match(GetAvailableRamText()).hasMatch()) << GetAvailableRamText().toStdString();
}

TEST(SysInfo, VersionBanner)
{
    const struct
    {
        int nameKind;
        bool upperCase;
        const char* separator;
        int flags;
        bool withBits;
        const char* expected;
    } cases[] = {
        {1, true, " ", 3, true, "VRX v4.027 INNO x64"},
        {2, false, "  ", 2, true, "Quenlowe  v4.027  (64 bits)"},
        {0, false, "  ", 2, true, "v4.027  (64 bits)"},
        {1, false, " ", 1, false, "VRX v4.027 INNO"},
        {3, true, "-", 0, true, "v4.027-x64"},
        {2, true, " ", 0, false, "Quenlowe v4.027"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetVersionBanner(c.nameKind, c.upperCase, QString::fromLatin1(c.separator), 7, 7, c.flags,
                                   c.withBits),
                  QString::fromLatin1(c.expected));
}

TEST(SysInfo, InterfaceLanguageWithCountries)
{
    const struct
    {
        const char* locale;
        const char* text;
    } cases[] = {
        {"en_US.UTF-8", "0x09 0x01"}, {"en_GB", "0x09 0x02"},      {"de_DE", "0x07 0x01"},
        {"de_AT.UTF-8", "0x07 0x03"}, {"de_CH", "0x07 0x02"},      {"es_ES", "0x0A 0x03"},
        {"es_MX", "0x0A 0x02"},       {"fr_FR", "0x0C 0x01"},      {"fr_CA.UTF-8", "0x0C 0x03"},
        {"it_IT", "0x10 0x01"},       {"it_CH", "0x10 0x02"},      {"ja_JP.eucJP", "0x11 0x01"},
        {"ko_KR", "0x12 0x01"},       {"nl_NL", "0x13 0x01"},      {"nl_BE", "0x13 0x02"},
        {"pl_PL", "0x15 0x01"},       {"pt_BR", "0x16 0x01"},      {"pt_PT@euro", "0x16 0x02"},
        {"ru_RU.KOI8-R", "0x19 0x01"}, {"zh_TW.Big5", "0x04 0x01"}, {"zh-CN", "0x04 0x02"},
        {"de", "0x07 0x01"},          {"es_XX", "0x0A 0x01"},      {"C", "0x09 0x01"},
        {"POSIX", "0x09 0x01"},       {"xx_YY", "0x09 0x01"},      {"sv_FI", "0x1D 0x02"},
    };
    for (const auto& c : cases) {
        const testutil::TScopedEnv language("LANGUAGE", QByteArray(c.locale) + ":en");
        int primary = -1;
        int sub = -1;
        EXPECT_EQ(GetUILanguageText(&primary, &sub), QString::fromLatin1(c.text)) << c.locale;
        EXPECT_EQ(primary, PrimaryLanguageIdOf(QString::fromLatin1(c.locale)));
        EXPECT_EQ(sub, SubLanguageIdOf(QString::fromLatin1(c.locale)));
    }
}

TEST(SysInfo, SystemDescriptionAndVersion)
{
    TSysTree tree;
    testutil::TSysInfoRootGuard root(tree.Root());
    const QString kernel = GetKernelRelease();
    EXPECT_EQ(GetWindowsDescription(), QStringLiteral("Linux|") + kernel + QStringLiteral("|||64 bits"));
    tree.Write(QStringLiteral("/etc/os-release"),
               "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVARIANT=\"Workstation\"\n");
    EXPECT_EQ(GetWindowsDescription(),
              QStringLiteral("Debian GNU/Linux 12 (bookworm)|") + kernel + QStringLiteral("|Workstation||64 bits"));

    EXPECT_EQ(GetWindowsVersionCode(), 0x1000);
    EXPECT_EQ(GetWindowsVersionName(0x1000, false), QStringLiteral("Windows 10"));
    EXPECT_EQ(GetWindowsVersionName(0x1000, true), QStringLiteral("Windows 10 (Server)"));
    EXPECT_EQ(GetWindowsVersionName(0x2000, false), QStringLiteral("Windows 11"));
    EXPECT_EQ(GetWindowsVersionName(0x801, false), QStringLiteral("Windows 8.1"));
    EXPECT_EQ(GetWindowsVersionName(0x202, false), QStringLiteral("Windows Vista SP2"));
    EXPECT_EQ(GetWindowsVersionName(0x100, false), QStringLiteral("Windows XP"));
    EXPECT_EQ(GetWindowsVersionName(0, false), QStringLiteral("Windows ???"));
    EXPECT_EQ(GetWindowsVersionName(0x1001, false), QStringLiteral("Windows ???"));
    EXPECT_EQ(GetDpiScaleFactor(), 1.0f);
    EXPECT_EQ(GetProcessBits(), 64);
    EXPECT_FALSE(GetCurrentUserName().isEmpty());
}

TEST(SysInfo, ProcessorAndComputerName)
{
    sProcessorFacts facts;
    facts.name = QStringLiteral(" \t Intel(R) Core(TM) i7-7700 CPU @ 3.60GHz  ");
    facts.mhz = 3600;
    facts.sse2 = true;
    EXPECT_EQ(ProcessorDescriptionOf(facts),
              QStringLiteral("Intel(R) Core(TM) i7-7700 CPU @ 3.60GHz, 3.60 GHz SSE2=YES"));
    facts.mhz = 3192;
    facts.sse2 = false;
    EXPECT_TRUE(ProcessorDescriptionOf(facts).endsWith(QStringLiteral(", 3.19 GHz SSE2=NO")));

    TSysTree tree;
    testutil::TSysInfoRootGuard root(tree.Root());
    tree.Write(QStringLiteral("/proc/cpuinfo"), "model name\t: AMD EPYC\ncpu MHz\t\t: 2096.009\nflags\t\t: fpu sse2\n");
    tree.Write(QStringLiteral("/sys/devices/system/cpu/cpu0/cpufreq/base_frequency"), "3600000\n");
    EXPECT_EQ(GetProcessorDescription(), QStringLiteral("AMD EPYC, 3.60 GHz SSE2=YES"));

    const struct
    {
        const char* host;
        const char* name;
    } names[] = {{"ann-pc", "ann-pc"},
                 {"ann-pc.example.com", "ann-pc"},
                 {"averyveryverylongname.lan", "averyveryverylo"},
                 {".lan", ""},
                 {"", ""}};
    for (const auto& n : names)
        EXPECT_EQ(ComputerNameOf(QString::fromLatin1(n.host)), QString::fromLatin1(n.name)) << n.host;
    const QString live = GetComputerNameText();
    EXPECT_FALSE(live.isEmpty());
    EXPECT_LE(live.size(), 15);
    EXPECT_FALSE(live.contains(u'.'));
}

} // namespace
