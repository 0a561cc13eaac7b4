#include "devices/SysInfoMachine.h"

#include <QStringList>

#include "devices/SysInfo.h"
#include "lib/LibGenSizeTexts.h"
#include "platform/MachineFacts.h"
#include "platform/ProcSys.h"
#include "platform/RtlText.h"

namespace {

constexpr int kCurrentWindowsCode = 0x1000;
constexpr int kNetBiosNameLength = 15;

} // namespace

int GetWindowsVersionCode()
{
    return kCurrentWindowsCode;
}

QString GetWindowsVersionName(int code, bool isServer)
{
    QString name;
    switch (code) {
    case 0x2000: name = QStringLiteral("Windows 11"); break;
    case 0x1000: name = QStringLiteral("Windows 10"); break;
    case 0x801: name = QStringLiteral("Windows 8.1"); break;
    case 0x800: name = QStringLiteral("Windows 8"); break;
    case 0x401: name = QStringLiteral("Windows 7 SP1"); break;
    case 0x400: name = QStringLiteral("Windows 7"); break;
    case 0x202: name = QStringLiteral("Windows Vista SP2"); break;
    case 0x201: name = QStringLiteral("Windows Vista SP1"); break;
    case 0x200: name = QStringLiteral("Windows Vista"); break;
    case 0x103: name = QStringLiteral("Windows XP SP3"); break;
    case 0x102: name = QStringLiteral("Windows XP SP2"); break;
    case 0x101: name = QStringLiteral("Windows XP SP1"); break;
    case 0x100: name = QStringLiteral("Windows XP"); break;
    default: name = QStringLiteral("Windows ???"); break;
    }
    return isServer ? name + QStringLiteral(" (Server)") : name;
}

QString GetAvailableRamText()
{
    MEMORYSTATUSEX memory;
    GlobalMemoryStatusEx(memory); // a failure leaves zeros
    return ByteSizeToStr(std::int64_t(memory.ullAvailPhys), 0, QStringLiteral(" ")) + QStringLiteral("Bytes.")
           + QStringLiteral(" / ") + ByteSizeToStr(std::int64_t(memory.ullTotalPhys), 0, QStringLiteral(" "))
           + QStringLiteral("Bytes.");
}

QString ProcessorDescriptionOf(const sProcessorFacts& facts)
{
    return Trim(facts.name) + QStringLiteral(", ")
           + ByteSizeToStr1000(std::int64_t(facts.mhz) * 1000000, 2, QStringLiteral(" ")) + QStringLiteral("Hz")
           + (facts.sse2 ? QStringLiteral(" SSE2=YES") : QStringLiteral(" SSE2=NO"));
}

QString GetProcessorDescription()
{
    return ProcessorDescriptionOf(ReadProcessorFacts(SysInfoRoot()));
}

float GetDpiScaleFactor()
{
    return 1.0f;
}

QString ComputerNameOf(const QString& hostName)
{
    return hostName.section(u'.', 0, 0).left(kNetBiosNameLength);
}

QString GetComputerNameText()
{
    return ComputerNameOf(GetHostName());
}
