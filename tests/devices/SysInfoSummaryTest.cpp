#include "devices/SysInfo.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <QCoreApplication>

#include "common/SysTree.h"
#include "platform/UserAccount.h"

namespace {

using testutil::TSysTree;

class SysInfoSummaryTest : public ::testing::Test
{
protected:
    SysInfoSummaryTest()
    {
        tree.BuildWorkstation();
        const QString dmi = QStringLiteral("/sys/class/dmi/id/");
        tree.Write(dmi + QStringLiteral("board_vendor"), "Maker\n");
        tree.Write(dmi + QStringLiteral("board_name"), "Board 1\n");
        tree.Write(dmi + QStringLiteral("board_version"), "Rev 1.0\n");
        tree.Write(dmi + QStringLiteral("board_serial"), "Default string\n");
        tree.Write(dmi + QStringLiteral("bios_version"), "Firmware 1.2\n");
        tree.Write(dmi + QStringLiteral("bios_date"), "06/12/2019\n");
        tree.Folder(QStringLiteral("/sys/firmware/efi"));
        tree.Write(QStringLiteral("/etc/os-release"), "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
        counters.numStarts = 12;
        counters.numAppliCr = 1;
        counters.numThreadCr = 0;
    }

    TSysTree tree;
    testutil::TSysInfoRootGuard root{tree.Root()};
    sRunCounters counters;
};

TEST_F(SysInfoSummaryTest, ShortSummaryLineByLine)
{
    const QString summary = GetComputerSummaryShort(counters);
    const QStringList lines = summary.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 9 + 8 + 1); // nine lines, eight volumes, nothing after the last line break
    EXPECT_EQ(lines[0], QStringLiteral("VRX:VRX v4.027 INNO x64"));
    EXPECT_EQ(lines[1], QStringLiteral("Num Starts:12"));
    EXPECT_EQ(lines[2], QStringLiteral("Num appli crash:1"));
    EXPECT_EQ(lines[3], QStringLiteral("Num thread crash:0"));
    EXPECT_EQ(lines[4], QStringLiteral("MAC - IDS - WTG - MAC2 - MBSN: ") + IdHexText(GetIdMAC(), 12)
                            + QStringLiteral(" - ") + IdHexText(GetIdIDS(), 16) + QStringLiteral(" -  - ")
                            + QString::fromLatin1(GetIdMAC2(true)) + QStringLiteral(" - 0000000000000000"));
    EXPECT_EQ(lines[5], QStringLiteral("Win:") + GetWindowsDescription());
    EXPECT_TRUE(lines[5].startsWith(QStringLiteral("Win:Debian GNU/Linux 12 (bookworm)|")));
    EXPECT_EQ(lines[6], QStringLiteral("ComputerName:") + GetComputerNameText());
    EXPECT_EQ(lines[7], QStringLiteral("MB:(UEFI);MB=[Maker;Board 1;Rev 1.0;]BIOS=[06/12/2019;Firmware 1.2]"));
    EXPECT_EQ(lines[8], QStringLiteral("Disks:"));
    EXPECT_EQ(summary.mid(summary.indexOf(QStringLiteral("Disks:\r\n")) + 8), AnalyseDisks(true));
    EXPECT_TRUE(lines[9].startsWith(QStringLiteral("/: FIXED[SSD][")));
    EXPECT_TRUE(lines[16].startsWith(QStringLiteral("/mnt/lost: FIXED[SSD undefined][")));
    EXPECT_EQ(lines[17], QString());
}

TEST_F(SysInfoSummaryTest, FullSummaryLineByLine)
{
    const QString summary = GetComputerSummary(counters);
    const QStringList lines = summary.split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 18);
    EXPECT_EQ(lines[0], GetProcessorDescription() + QStringLiteral(", ") + QString::number(GetNumPhysicalCores())
                            + u'/' + QString::number(GetNumLogicalProcessors())
                            + QStringLiteral(" cores (Physical/Logical)"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("RAM: available ")));
    EXPECT_EQ(lines[2], QStringLiteral("Computer name:") + GetComputerNameText());
    EXPECT_EQ(lines[3], QStringLiteral("MAC:") + IdHexText(GetIdMAC(), 12));
    EXPECT_EQ(lines[4], QStringLiteral("IDS:") + IdHexText(GetIdIDS(), 16));
    EXPECT_EQ(lines[5], QStringLiteral("WTG:"));
    EXPECT_EQ(lines[6], QStringLiteral("MAC2:") + QString::fromLatin1(GetIdMAC2(true)));
    EXPECT_EQ(lines[7], QStringLiteral("MBSN:0000000000000000"));
    EXPECT_EQ(lines[8], u'"' + GetCurrentUserName() + u'"'
                            + (::geteuid() == 0 ? QStringLiteral(" is an administrator or run as administrator.")
                                                : QStringLiteral(" is an user.")));
    EXPECT_EQ(lines[9], QStringLiteral("ExeName:") + QCoreApplication::applicationFilePath());
    EXPECT_EQ(lines[10], QStringLiteral("Win:") + GetWindowsDescription());
    EXPECT_EQ(lines[11], QStringLiteral("Motherboard:(UEFI);MB=[Maker;Board 1;Rev 1.0;]BIOS=[06/12/2019;Firmware 1.2]"));
    EXPECT_EQ(lines[12], QStringLiteral("Primary/Sub language Identifier:") + GetUILanguageText(nullptr, nullptr));
    EXPECT_EQ(lines[13], QString());
    EXPECT_EQ(lines[14], QStringLiteral("Disks"));
    EXPECT_EQ(lines[15], QStringLiteral("====="));
    EXPECT_TRUE(lines[16].startsWith(QStringLiteral("/: FIXED[DiskNumber=")));
    // The short summary after its heading, then one line break more.
    EXPECT_TRUE(summary.endsWith(QStringLiteral("]\r\n\r\n\r\nComputer Summary\r\n================\r\n")
                                 + GetComputerSummaryShort(counters) + QStringLiteral("\r\n")));
    EXPECT_EQ(summary.count(QStringLiteral("\r\nComputer Summary\r\n")), 1);
}

TEST(SysInfoSummary, TheRunningMachine)
{
    // This machine may have no DMI table, udev database or /dev/disk: the summary still comes.
    const QString summary = GetComputerSummary(sRunCounters());
    EXPECT_TRUE(summary.contains(QStringLiteral(" cores (Physical/Logical)\r\nRAM: available ")));
    EXPECT_TRUE(summary.contains(QStringLiteral("\r\nMotherboard:(")));
    EXPECT_TRUE(summary.contains(QStringLiteral("\r\n\r\nDisks\r\n=====\r\n/")));
    EXPECT_TRUE(summary.contains(QStringLiteral("\r\nMAC - IDS - WTG - MAC2 - MBSN: ")));
    EXPECT_TRUE(summary.endsWith(QStringLiteral("\r\n\r\n")));
}

} // namespace
