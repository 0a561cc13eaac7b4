#include "devices/SysInfo.h"

#include <cstdint>
#include <mutex>
#include <utility>

#include <QByteArray>
#include <QStringList>

#include "devices/SysInfoLog.h"
#include "lib/LibGenDynFunctions.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/MachineFacts.h"

namespace {

std::mutex gRootLock;
QString gRoot;

QString Kilobytes(std::uint64_t value)
{
    return QString::number(value) + QStringLiteral(" kB\r\n");
}

} // namespace

QString SysInfoRoot()
{
    std::lock_guard<std::mutex> lock(gRootLock);
    return gRoot;
}

QString SetSysInfoRoot(const QString& folder)
{
    std::lock_guard<std::mutex> lock(gRootLock);
    return std::exchange(gRoot, folder);
}

QString MemorySnapshotText(int performanceCode, const PERFORMANCE_INFORMATION& performance,
                           const MEMORYSTATUSEX& memory, int processCode, const PROCESS_MEMORY_COUNTERS_EX& process)
{
    if (performanceCode != 0) {
        LogAdd(kSysInfoUnit, __LINE__, QStringLiteral("GetMemorySnapshot"),
                   QStringLiteral("Cannot access to function GetPerformanceInfo in Psapi.dll."), eLogLevel::Warning,
                   QString::number(performanceCode), -1);
        return QString();
    }
    // Kilobytes rounded down to whole pages, as the counters are kept in pages.
    const auto pages = [&](std::uint64_t count) { return Kilobytes(count / 1024 * performance.PageSize); };
    QString text = QStringLiteral("CommitTotal=\t\t") + pages(performance.CommitTotal)
                   + QStringLiteral("CommitLimit=\t\t") + pages(performance.CommitLimit)
                   + QStringLiteral("CommitPeak=\t\t\t") + pages(performance.CommitPeak)
                   + QStringLiteral("PhysicalTotal=\t\t") + pages(performance.PhysicalTotal)
                   + QStringLiteral("PhysicalAvailable=\t") + pages(performance.PhysicalAvailable);
    text += QStringLiteral("MemoryLoad=\t\t\t") + QString::number(memory.dwMemoryLoad) + QStringLiteral(" %\r\n")
            + QStringLiteral("TotalPhys=\t\t\t") + Kilobytes(memory.ullTotalPhys / 1024)
            + QStringLiteral("AvailPhys=\t\t\t") + Kilobytes(memory.ullAvailPhys / 1024)
            + QStringLiteral("TotalPageFile=\t\t") + Kilobytes(memory.ullTotalPageFile / 1024)
            + QStringLiteral("AvailPageFile=\t\t") + Kilobytes(memory.ullAvailPageFile / 1024);
    if (processCode != 0) {
        LogAdd(kSysInfoUnit, __LINE__, QStringLiteral("GetMemorySnapshot"),
                   QStringLiteral("Cannot access to function GetProcessMemoryInfo in Psapi.dll."), eLogLevel::Warning,
                   QString::number(processCode), -1);
        return text;
    }
    const auto kb = [](std::uint64_t bytes) { return QString::number(bytes / 1024) + QStringLiteral(" kB"); };
    return text + QStringLiteral("VirtualMemory.PrivateUsage=\t\t") + kb(process.PrivateUsage)
           + QStringLiteral(" \tPeak=") + kb(process.PeakPagefileUsage) + QStringLiteral("\r\n")
           + QStringLiteral("PhysicalMemory.WorkingSetSize=\t") + kb(process.WorkingSetSize)
           + QStringLiteral(" \tPeak=") + kb(process.PeakWorkingSetSize) + QStringLiteral("\r\n");
}

QString GetMemorySnapshot()
{
    PERFORMANCE_INFORMATION performance;
    const int performanceCode = DynGetPerformanceInfo(performance);
    MEMORYSTATUSEX memory;
    GlobalMemoryStatusEx(memory); // a failure leaves zeros
    PROCESS_MEMORY_COUNTERS_EX process;
    const int processCode = performanceCode == 0 ? DynGetProcessMemoryInfo(process) : 0;
    return MemorySnapshotText(performanceCode, performance, memory, processCode, process);
}

QString GetVersionBanner(int nameKind, bool upperCase, const QString& separator, int unused1, int unused2, int flags,
                         bool withBits)
{
    Q_UNUSED(unused1);
    Q_UNUSED(unused2);
    QStringList parts;
    if (nameKind == 2)
        parts << QStringLiteral("Quenlowe");
    else if (nameKind == 1)
        parts << QStringLiteral("VRX");
    parts << QStringLiteral("v") + QStringLiteral(QUENLOWE_VERSION_TEXT);
    if (flags & 1)
        parts << QStringLiteral("INNO");
    if (withBits) {
        const QString bits = QString::number(GetProcessBits());
        parts << (upperCase ? QStringLiteral("x") + bits : QStringLiteral("(") + bits + QStringLiteral(" bits)"));
    }
    return parts.join(separator);
}

int GetProcessBits()
{
    return int(sizeof(void*) * 8);
}

namespace {

// Windows primary language ids of the language codes (ISO 639-1).
struct sLanguageId
{
    const char* code;
    int primary;
};

const sLanguageId kLanguageIds[] = {
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07},
    {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C}, {"he", 0x0D}, {"hu", 0x0E},
    {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13}, {"nb", 0x14}, {"nn", 0x14},
    {"no", 0x14}, {"pl", 0x15}, {"pt", 0x16}, {"rm", 0x17}, {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A},
    {"sr", 0x1A}, {"bs", 0x1A}, {"sk", 0x1B}, {"sq", 0x1C}, {"sv", 0x1D}, {"th", 0x1E}, {"tr", 0x1F},
    {"ur", 0x20}, {"id", 0x21}, {"uk", 0x22}, {"be", 0x23}, {"sl", 0x24}, {"et", 0x25}, {"lv", 0x26},
    {"lt", 0x27}, {"fa", 0x29}, {"vi", 0x2A}, {"hy", 0x2B}, {"az", 0x2C}, {"eu", 0x2D}, {"mk", 0x2F},
    {"af", 0x36}, {"ka", 0x37}, {"fo", 0x38}, {"hi", 0x39}, {"ms", 0x3E}, {"kk", 0x3F}, {"sw", 0x41},
    {"uz", 0x43}, {"bn", 0x45}, {"ta", 0x49}, {"gl", 0x56},
};

// Windows sublanguage ids of the countries of a language, at least for the
// languages of the program's interface.
struct sSubLanguageId
{
    const char* code;
    const char* country;
    int sub;
};

const sSubLanguageId kSubLanguageIds[] = {
    {"en", "US", 0x01}, {"en", "GB", 0x02}, {"en", "AU", 0x03}, {"en", "CA", 0x04}, {"en", "NZ", 0x05},
    {"en", "IE", 0x06}, {"en", "ZA", 0x07}, {"en", "JM", 0x08}, {"en", "029", 0x09}, {"en", "BZ", 0x0A},
    {"en", "TT", 0x0B}, {"en", "ZW", 0x0C}, {"en", "PH", 0x0D}, {"en", "IN", 0x10}, {"en", "MY", 0x11},
    {"en", "SG", 0x12}, {"de", "DE", 0x01}, {"de", "CH", 0x02}, {"de", "AT", 0x03}, {"de", "LU", 0x04},
    {"de", "LI", 0x05}, {"es", "MX", 0x02}, {"es", "ES", 0x03}, {"es", "GT", 0x04}, {"es", "CR", 0x05},
    {"es", "PA", 0x06}, {"es", "DO", 0x07}, {"es", "VE", 0x08}, {"es", "CO", 0x09}, {"es", "PE", 0x0A},
    {"es", "AR", 0x0B}, {"es", "EC", 0x0C}, {"es", "CL", 0x0D}, {"es", "UY", 0x0E}, {"es", "PY", 0x0F},
    {"es", "BO", 0x10}, {"es", "SV", 0x11}, {"es", "HN", 0x12}, {"es", "NI", 0x13}, {"es", "PR", 0x14},
    {"es", "US", 0x15}, {"fr", "FR", 0x01}, {"fr", "BE", 0x02}, {"fr", "CA", 0x03}, {"fr", "CH", 0x04},
    {"fr", "LU", 0x05}, {"fr", "MC", 0x06}, {"it", "IT", 0x01}, {"it", "CH", 0x02}, {"ja", "JP", 0x01},
    {"ko", "KR", 0x01}, {"nl", "NL", 0x01}, {"nl", "BE", 0x02}, {"pl", "PL", 0x01}, {"pt", "BR", 0x01},
    {"pt", "PT", 0x02}, {"ru", "RU", 0x01}, {"ru", "MD", 0x02}, {"zh", "TW", 0x01}, {"zh", "CN", 0x02},
    {"zh", "HK", 0x03}, {"zh", "SG", 0x04}, {"zh", "MO", 0x05}, {"sv", "SE", 0x01}, {"sv", "FI", 0x02},
};

constexpr int kLangEnglish = 0x09;
constexpr int kSubLangDefault = 0x01;

// "de_AT.UTF-8@euro": the language code ends at the first of _ - . @, the
// country follows the _ or - and ends at . or @.
void SplitLocale(const QString& localeName, QByteArray& code, QByteArray& country)
{
    qsizetype end = 0;
    while (end < localeName.size() && localeName[end].isLetter())
        ++end;
    code = localeName.left(end).toLower().toLatin1();
    country.clear();
    if (end < localeName.size() && (localeName[end] == u'_' || localeName[end] == u'-')) {
        qsizetype stop = end + 1;
        while (stop < localeName.size() && localeName[stop].isLetterOrNumber())
            ++stop;
        country = localeName.mid(end + 1, stop - end - 1).toUpper().toLatin1();
    }
}

QString UILocaleName()
{
    // $LANGUAGE is a priority list; its first entry counts.
    const QString list = qEnvironmentVariable("LANGUAGE");
    const QString first = list.section(QLatin1Char(':'), 0, 0);
    if (!first.isEmpty())
        return first;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    return QString();
}

} // namespace

int PrimaryLanguageIdOf(const QString& localeName)
{
    QByteArray code;
    QByteArray country;
    SplitLocale(localeName, code, country);
    for (const sLanguageId& id : kLanguageIds)
        if (code == id.code)
            return id.primary;
    return kLangEnglish;
}

int SubLanguageIdOf(const QString& localeName)
{
    QByteArray code;
    QByteArray country;
    SplitLocale(localeName, code, country);
    for (const sSubLanguageId& id : kSubLanguageIds)
        if (code == id.code && country == id.country)
            return id.sub;
    return kSubLangDefault;
}

QString GetUILanguageText(int* primary, int* sub)
{
    const QString locale = UILocaleName();
    const int p = PrimaryLanguageIdOf(locale);
    const int s = SubLanguageIdOf(locale);
    if (primary)
        *primary = p;
    if (sub)
        *sub = s;
    const auto hex2 = [](int v) { return QString::number(v, 16).toUpper().rightJustified(2, QLatin1Char('0')); };
    return QStringLiteral("0x") + hex2(p) + QStringLiteral(" 0x") + hex2(s);
}

QString GetWindowsDescription()
{
    const QString root = SysInfoRoot();
    QString name = OsReleaseField(root, "PRETTY_NAME");
    if (name.isEmpty())
        name = QStringLiteral("Linux");
    return name + u'|' + GetKernelRelease() + u'|' + OsReleaseField(root, "VARIANT") + u'|' + u'|'
           + QString::number(GetProcessBits()) + QStringLiteral(" bits");
}
