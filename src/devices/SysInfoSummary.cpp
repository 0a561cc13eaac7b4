#include "devices/SysInfoSummary.h"

#include <QCoreApplication>

#include "devices/SysInfo.h"
#include "platform/Elevation.h"
#include "platform/UserAccount.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

} // namespace

QString GetComputerSummaryShort(const sRunCounters& counters)
{
    QString text = QStringLiteral("VRX:") + GetVersionBanner(1, true, QStringLiteral(" "), 0, 0, 3, true) + kCrLf;
    text += QStringLiteral("Num Starts:") + QString::number(counters.numStarts) + kCrLf;
    text += QStringLiteral("Num appli crash:") + QString::number(counters.numAppliCr) + kCrLf;
    text += QStringLiteral("Num thread crash:") + QString::number(counters.numThreadCr) + kCrLf;
    const QString wtg; // no hardware fact feeds it
    text += QStringLiteral("MAC - IDS - WTG - MAC2 - MBSN: ") + IdHexText(GetIdMAC(), 12) + QStringLiteral(" - ")
            + IdHexText(GetIdIDS(), 16) + QStringLiteral(" - ") + wtg + QStringLiteral(" - ")
            + QString::fromLatin1(GetIdMAC2(true)) + QStringLiteral(" - ") + QString::fromLatin1(GetIdMBSN()) + kCrLf;
    text += QStringLiteral("Win:") + GetWindowsDescription() + kCrLf;
    text += QStringLiteral("ComputerName:") + GetComputerNameText() + kCrLf;
    text += QStringLiteral("MB:") + GetMotherboardDescription() + kCrLf;
    text += QStringLiteral("Disks:\r\n") + AnalyseDisks(true);
    return text;
}

QString GetComputerSummary(const sRunCounters& counters)
{
    QString text = GetProcessorDescription() + QStringLiteral(", ") + QString::number(GetNumPhysicalCores()) + u'/'
                   + QString::number(GetNumLogicalProcessors()) + QStringLiteral(" cores (Physical/Logical)");
    text += QStringLiteral("\r\nRAM: available ") + GetAvailableRamText();
    text += QStringLiteral("\r\nComputer name:") + GetComputerNameText();
    text += QStringLiteral("\r\nMAC:") + IdHexText(GetIdMAC(), 12);
    text += QStringLiteral("\r\nIDS:") + IdHexText(GetIdIDS(), 16);
    text += QStringLiteral("\r\nWTG:");
    text += QStringLiteral("\r\nMAC2:") + QString::fromLatin1(GetIdMAC2(true));
    text += QStringLiteral("\r\nMBSN:") + QString::fromLatin1(GetIdMBSN());
    text += QStringLiteral("\r\n\"") + GetCurrentUserName() + u'"'
            + (IsUserAnAdmin() ? QStringLiteral(" is an administrator or run as administrator.")
                               : QStringLiteral(" is an user."));
    text += QStringLiteral("\r\nExeName:") + QCoreApplication::applicationFilePath();
    text += QStringLiteral("\r\nWin:") + GetWindowsDescription();
    text += QStringLiteral("\r\nMotherboard:") + GetMotherboardDescription();
    text += QStringLiteral("\r\nPrimary/Sub language Identifier:") + GetUILanguageText(nullptr, nullptr);
    text += QStringLiteral("\r\n\r\nDisks\r\n=====\r\n") + AnalyseDisks(false);
    text += QStringLiteral("\r\n\r\nComputer Summary\r\n================\r\n") + GetComputerSummaryShort(counters)
            + kCrLf;
    return text;
}
